#pragma once

#include <QByteArray>
#include <QLatin1String>
#include <QString>

// One sheet page in the form of a ScanInfoError row: the server's record of a
// recognised sheet on its way to the database and the image upload.
//
// Texts start empty but not null, so that binding a default record stores ''
// rather than NULL. QString::clear() makes a text null again: assign an empty
// text instead when the field is bound afterwards.
struct ScanErrorInfo
{
    QString guid{QLatin1String("")};
    QString Stusysid{QLatin1String("")};
    QString OcrImagepath{QLatin1String("")};
    QString UploadImagepath{QLatin1String("")};
    QByteArray AnswerInfo{""};
    QString ObjectExcept{QLatin1String("")};
    QString ChooseTopicExcept{QLatin1String("")};
    QByteArray ErrorData{""};
    QString Imagepath{QLatin1String("")};
    int errorCode = 0;
    int Page = 0;
    int isAbsent = 0;
};
