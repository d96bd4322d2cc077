#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPixmap>
#include <QRectF>
#include <QStringList>
#include <QVector>

// Helpers shared by the answer-card readers and the image cropping code.

// Reads {"top", "left", "width", "height"}, each optional, times `factor`.
QRectF readRect(const QJsonObject &obj, double factor);
QVector<QRectF> readRectList(const QJsonArray &array, double factor);
// Appends each element's integer value (0 for anything else).
void readIntArray(const QJsonArray &array, QVector<int> &out);
// Appends each element's text (empty for non-strings).
void readStringArray(const QJsonArray &array, QStringList &out);
QJsonArray intVectorToJsonArray(const QVector<int> &values);

// Option indexes set in an answer mask of up to twelve options, ascending.
QVector<int> bitsToIndexes(int mask);

// The pixmaps one below the other on white, in list order.
QPixmap stitchVertically(const QList<QPixmap> &pixmaps);
