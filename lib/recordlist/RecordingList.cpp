/*
 * Holds the list's entries and tells Qt's attached views about each change. Every mutation changes
 * entries_ between its begin and end calls, so a view never finds a row count that disagrees with
 * what it was told. Positions are checked before the begin call, because once begun a change must
 * be carried through.
 */
#include "recordlist/RecordingList.h"

#include "core/UserError.h"

#include <QCoreApplication>
#include <QFile>

namespace sorvane {

QByteArray RecordingList::entry(int position) const
{
    if (position < 0 || position >= count())
        throw UserError(QCoreApplication::translate("RecordingList", "リストのインデックスが範囲を超えています (%1)").arg(position));
    return entries_.at(position);
}

void RecordingList::append(const QByteArray &path)
{
    beginInsertRows({}, count(), count());
    entries_.append(path);
    endInsertRows();
}

void RecordingList::removeAt(int position)
{
    if (position < 0 || position >= count())
        return;
    beginRemoveRows({}, position, position);
    entries_.removeAt(position);
    endRemoveRows();
}

void RecordingList::move(int from, int to)
{
    // Equal positions are refused as well: Qt does not accept a move of a row onto itself.
    if (from < 0 || from >= count() || to < 0 || to >= count() || from == to)
        return;
    // The model API names the row before which the moved row lands.
    beginMoveRows({}, from, from, {}, to > from ? to + 1 : to);
    // Moving 1 to 3 in A B C D announces destination row 4 and gives A C D B; moving 3 to 1
    // announces row 1 and gives A D B C.
    entries_.move(from, to);
    endMoveRows();
}

void RecordingList::clear()
{
    if (entries_.isEmpty())
        return;
    beginResetModel();
    entries_.clear();
    endResetModel();
}

int RecordingList::rowCount(const QModelIndex &parent) const
{
    // The list is flat: only the invisible root has rows, so no entry appears to have children.
    return parent.isValid() ? 0 : count();
}

QVariant RecordingList::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= count() || role != Qt::DisplayRole)
        return {};
    return QFile::decodeName(entries_.at(index.row()));
}

} // namespace sorvane
