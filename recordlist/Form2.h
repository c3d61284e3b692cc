#pragma once

#include "app/FileDialogs.h"
#include "recordlist/RecordingList.h"

#include <QDialog>

class QListView;
class QPushButton;

// The recording list window: shown modally from the main window's Edit menu,
// it is the only place where the list changes. Hiding it keeps the entries
// and the selection.
class TForm2 : public QDialog
{
    Q_OBJECT

public:
    explicit TForm2(QWidget *parent = nullptr);
    ~TForm2() override;

    RecordingList &list() { return entries_; }
    const RecordingList &list() const { return entries_; }

    // -1 when nothing is selected.
    int selectedPosition() const;
    void selectPosition(int position);

    void addClick();
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Button5Click();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    RecordingList entries_;
    QListView *listBox;
    QPushButton *add;
    QPushButton *Button1;
    QPushButton *Button2;
    QPushButton *Button3;
    FileDialog opendia2;
    QPushButton *Button4;
    QPushButton *Button5;
};
