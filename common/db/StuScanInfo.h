#pragma once

#include <QByteArray>
#include <QLatin1String>
#include <QString>
#include <QStringList>

// One page row (ScanInfoError or ScanInfo) as an item of the console's review
// lists, and a ScanInfo row while the server builds an answer batch.
struct StuScanInfo
{
    QString m_guid{QLatin1String("")};
    QString m_stuId{QLatin1String("")};
    QString m_sysid{QLatin1String("")};
    QString m_examId{QLatin1String("")};
    QString m_stuSchoolId{QLatin1String("")};
    QStringList m_ocrImagePaths;
    QStringList m_imagePaths;
    QString m_uploadImagePath{QLatin1String("")};
    QString m_answerInfo{QLatin1String("")};
    QString m_objectExcept{QLatin1String("")};
    QByteArray m_errorData{""};
    int m_sheet = 0;
    int m_errorCode = 0;
    int m_isAbsent = 0;
    QByteArray m_chooseTopicExcept{""};
    // Filled from StuInfo by the console's student search.
    QString m_stuName{QLatin1String("")};
    QString m_className{QLatin1String("")};
    QString m_schoolName{QLatin1String("")};
};
