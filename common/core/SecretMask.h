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

// How much of a message payload or a web reply a log line shows.
constexpr int kLogExcerptBytes = 2048;

// What a log line shows of a payload or reply: its first kLogExcerptBytes
// with the named JSON members masked, and its full length when it was cut.
// Only the excerpt is looked at, so a huge payload costs no more than a
// small one.
QByteArray logExcerpt(const QByteArray &payload, const QStringList &maskedKeys = {});

// What a log line shows of a window message's payload, for every number:
// the excerpt above with every secret member a message may carry masked
// (the session pair, passwords, access keys), and control bytes other than
// line breaks and tabs shown as "." so a binary block stays one readable line.
QByteArray messageExcerpt(const QByteArray &payload);
