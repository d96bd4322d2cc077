#pragma once

#include "StudentItemInfo.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QVector>

// The rows of the student list, highest score first. Each row carries a
// serial number that stays with it while rows move, so a caller can find
// "the row it added" again after an update has moved it.
class StudentListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    // The row's StudentItemInfo.
    static constexpr int StudentRole = Qt::UserRole + 1;

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // Replaces every row with `students`, in their order; returns the
    // serial of each row.
    QVector<quint64> setStudents(const QList<StudentItemInfo> &students);
    const StudentItemInfo &student(int row) const;
    // -1 when no row has the serial.
    int rowOfSerial(quint64 serial) const;
    // Every row's serial to its row.
    QHash<quint64, int> serialRows() const;
    // The row takes `student` and moves where its score puts it.
    void update(int row, const StudentItemInfo &student);
    void remove(int row);
    // Adds a row where its score puts it; returns its serial.
    quint64 insert(const StudentItemInfo &student);

private:
    struct Row
    {
        StudentItemInfo student;
        quint64 serial = 0;
    };
    // Where `student` goes among the rows, `skip` left out.
    int placeFor(const StudentItemInfo &student, int skip) const;

    QVector<Row> m_rows;
    quint64 m_nextSerial = 1;
};
