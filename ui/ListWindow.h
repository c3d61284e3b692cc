#pragma once

#include "ui/FileDialogs.h"
#include "recordlist/RecordingList.h"

#include <QDialog>

class QFontMetrics;
class QListView;
class QPushButton;

namespace sorvane {

// How the list shows an entry (a path as the file system's bytes) in a row
// width pixels wide: the file name first, then its folder in parentheses,
// elided to fit.
// The whole path is the row's tooltip.
QString listEntryText(const QByteArray &path, const QFontMetrics &metrics, int width);


// The recording list window: shown modally from the main window's Edit menu,
// it is where the list is edited (the main window only replaces it from a
// file). Files and folders dropped on it are added; an empty list says so.
// Hiding it keeps the entries and the selection.
class ListWindow : public QDialog
{
    Q_OBJECT

public:
    // The window edits list, which the window's recording reads as well.
    explicit ListWindow(RecordingList &list, QWidget *parent = nullptr);
    ~ListWindow() override;

    RecordingList &list() { return entries_; }
    const RecordingList &list() const { return entries_; }

    // -1 when nothing is selected.
    int selectedPosition() const;
    void selectPosition(int position);

    void addClicked();
    void moveUpClicked();
    void moveDownClicked();
    void clearClicked();
    void okClicked();
    void deleteClicked();
    // Adds what entriesForDroppedPath() makes of each path, in order; a
    // folder that cannot be read is shown and the drop adds nothing.
    void addDropped(const QList<QByteArray> &paths);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    RecordingList &entries_;
    QListView *entryList;
    QPushButton *addButton;
    QPushButton *moveUpButton;
    QPushButton *moveDownButton;
    QPushButton *clearButton;
    FileDialog addDialog_;
    QPushButton *okButton;
    QPushButton *deleteButton;
};

} // namespace sorvane
