#pragma once

#include "ui/FileDialogs.h"
#include "recordlist/RecordingList.h"

#include <QDialog>

class QListView;
class QPushButton;

// The recording list window: shown modally from the main window's Edit menu,
// it is the only place where the list changes. Hiding it keeps the entries
// and the selection.
class ListWindow : public QDialog
{
    Q_OBJECT

public:
    // The window edits list, which the recording engine reads as well.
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

protected:
    void keyPressEvent(QKeyEvent *event) override;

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
