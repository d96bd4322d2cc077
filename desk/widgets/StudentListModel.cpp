/*
 * Holds the student rows in a vector kept in score order. Each row is tagged with a serial from a
 * counter that only grows, so a caller can find a row again after inserts, removals and moves.
 * insert and update place a record by binary search in placeFor. Each change is announced to views
 * with the matching begin/end calls or dataChanged.
 */
#include "StudentListModel.h"

#include <QColor>
#include <QSize>

namespace {

// Higher score first; among equal scores the lower admission number, the
// order a sorted map's students keep through a stable sort.
bool before(const StudentItemInfo &a, const StudentItemInfo &b)
{
    // Equal scores fall through to the admission numbers, which are compared as strings.
    if (a.score != b.score)
        return a.score > b.score;
    return a.stuSysId < b.stuSysId;
}

} // namespace

int StudentListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows.size();
}

QVariant StudentListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return QVariant();
    switch (role) {
    case Qt::BackgroundRole: return QColor(242, 242, 242);
    case Qt::SizeHintRole: return QSize(240, 32);
    case StudentRole: return QVariant::fromValue(m_rows.at(index.row()).student);
    default: return QVariant();
    }
}

QVector<quint64> StudentListModel::setStudents(const QList<StudentItemInfo> &students)
{
    beginResetModel();
    m_rows.clear();
    m_rows.reserve(students.size());
    QVector<quint64> serials;
    serials.reserve(students.size());
    for (const StudentItemInfo &student : students) {
        // Serials continue from the last one issued and are never reset, so a serial from an
        // earlier load never matches a new row.
        m_rows.append({student, m_nextSerial});
        serials.append(m_nextSerial++);
    }
    endResetModel();
    return serials;
}

const StudentItemInfo &StudentListModel::student(int row) const
{
    return m_rows.at(row).student;
}

int StudentListModel::rowOfSerial(quint64 serial) const
{
    for (int row = 0; row < m_rows.size(); ++row) {
        if (m_rows.at(row).serial == serial)
            return row;
    }
    return -1;
}

QHash<quint64, int> StudentListModel::serialRows() const
{
    QHash<quint64, int> rows;
    rows.reserve(m_rows.size());
    for (int row = 0; row < m_rows.size(); ++row)
        rows.insert(m_rows.at(row).serial, row);
    return rows;
}

void StudentListModel::update(int row, const StudentItemInfo &student)
{
    if (row < 0 || row >= m_rows.size())
        return;
    m_rows[row].student = student;
    const int target = placeFor(student, row);
    if (target != row) {
        // Qt counts the destination among the rows before the move.
        beginMoveRows(QModelIndex(), row, row, QModelIndex(), target > row ? target + 1 : target);
        m_rows.move(row, target);
        endMoveRows();
    }
    // dataChanged is emitted even when the row did not move, so a widget already showing that row
    // takes the new record.
    const QModelIndex changed = index(target);
    emit dataChanged(changed, changed);
}

void StudentListModel::remove(int row)
{
    if (row < 0 || row >= m_rows.size())
        return;
    beginRemoveRows(QModelIndex(), row, row);
    m_rows.remove(row);
    endRemoveRows();
}

quint64 StudentListModel::insert(const StudentItemInfo &student)
{
    const int row = placeFor(student, -1);
    beginInsertRows(QModelIndex(), row, row);
    m_rows.insert(row, {student, m_nextSerial});
    endInsertRows();
    return m_nextSerial++;
}

int StudentListModel::placeFor(const StudentItemInfo &student, int skip) const
{
    // The rows stand in score order, so the first row the student goes
    // before is found by halving.
    int low = 0;
    // With a row skipped, the search covers one row fewer, and at() shifts indexes at or past the
    // skipped row up by one. Example: scores 90, 80, 70 with row 0 updated to 75, so at() sees 80
    // and 70. Middle 1 gives 70, which is not before 75, so high becomes 1. Middle 0 gives 80,
    // which is before 75, so low becomes 1 and the result is 1.
    int high = m_rows.size() - (skip >= 0 ? 1 : 0);
    const auto at = [&](int i) -> const StudentItemInfo & {
        return m_rows.at(skip >= 0 && i >= skip ? i + 1 : i).student;
    };
    while (low < high) {
        const int middle = (low + high) / 2;
        if (before(at(middle), student))
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}
