#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Session keys and values, passwords and access keys never reach a log in
// the clear: log lines carry these masked forms instead.
QString maskSecret(const QString &secret);

// The text with the values of the named JSON members masked, wherever they
// stand; works on broken JSON too, since it only rewrites the text.
QByteArray maskJsonMembers(const QByteArray &json, const QStringList &keys);
