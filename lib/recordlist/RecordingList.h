#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <QList>

namespace sorvane {

// The ordered list of MIDI files that a batch records, one take per entry.
// Entries are full paths held as the file system's bytes, never converted;
// duplicates are kept and nothing sorts them. The selection lives in the view
// that shows the list (the list window's list box).
class RecordingList : public QAbstractListModel
{
    Q_OBJECT

public:
    using QAbstractListModel::QAbstractListModel;

    int count() const { return int(entries_.size()); }
    // Throws UserError for a position outside 0 … count − 1.
    QByteArray entry(int position) const;
    const QList<QByteArray> &entries() const { return entries_; }

    void append(const QByteArray &path);
    // Position -1 (nothing selected) changes nothing.
    void removeAt(int position);
    // Takes the entry out at from and inserts it at to.
    void move(int from, int to);
    void clear();

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<QByteArray> entries_;
};

} // namespace sorvane
