#pragma once

#include "DataFixture.h"
#include "DeskModal.h"

#include <QDialog>
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QStringList>

#include <functional>

// Page images and pop-up answers for the review window's tests.
namespace PageFixture {

// A white page of that size in the working folder; empty when not written.
inline QString savedImage(const QString &name, int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::white);
    const QString path = QDir::current().filePath(name);
    return image.save(path) ? path : QString();
}

// An AnswerInfo text: objective answers {ix, mask} and written-answer scores.
inline QByteArray answers(const QVector<QPair<int, int>> &objects, const QVector<DataFixture::Score> &scores)
{
    QJsonObject root = QJsonDocument::fromJson(DataFixture::answerInfo(1, scores)).object();
    QJsonArray data;
    for (const auto &o : objects) {
        data.append(QJsonObject{{QStringLiteral("ix"), o.first},
                                {QStringLiteral("num"), o.first},
                                {QStringLiteral("val"), o.second},
                                {QStringLiteral("type"), QStringLiteral("SingleChoice")}});
    }
    root.insert(QStringLiteral("data"), data);
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

// Meets every pop-up: keeps the texts it shows, runs `whileOpen`, then
// presses the button named `press`.
struct PopUps
{
    QString press = QStringLiteral("Btn_OK");
    QStringList texts;
    std::function<void()> whileOpen;

    void install()
    {
        DeskModal::setHandler([this](const DeskModal::Request &request) {
            QStringList shown;
            for (QLabel *label : request.dialog->findChildren<QLabel *>()) {
                if (label->isVisible() && !label->text().isEmpty())
                    shown << label->text();
            }
            texts << shown.join(QLatin1Char('|'));
            if (whileOpen)
                whileOpen();
            request.dialog->findChild<QPushButton *>(press)->click();
            return QString();
        });
    }
    bool saw(const QString &text) const
    {
        for (const QString &t : texts) {
            if (t.contains(text))
                return true;
        }
        return false;
    }
};

} // namespace PageFixture
