#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

// Form fields of the exam service's requests. Every value is sent as UTF-8
// and percent-encoded in full, so "&", "=", "+", "%", blanks and CJK text
// reach the service unchanged (a form decoder reads a bare "+" as a blank).
namespace WebForm {

using Fields = QList<QPair<QString, QString>>;

// "k1=v1&k2=v2" in the order given; keys are sent as they are.
QByteArray encode(const Fields &fields);

// The method's URL with the fields as its query.
QUrl url(const QString &methodUrl, const Fields &fields);

} // namespace WebForm
