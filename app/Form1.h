#pragma once

#include "app/FileDialogs.h"
#include "media/MediaPlayer.h"
#include "recording/RecordingControl.h"
#include "recording/RecordingHost.h"

#include <QByteArray>
#include <QList>
#include <QMainWindow>
#include <QTimer>
#include <optional>

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QStatusBar;
class TForm2;

// The main window: the Start button, the elapsed time, the engine's status
// text, the menu and the status bar with its hints. It holds the controls and
// forwards their events; the recording sequences live in RecordingControl.
class TForm1 : public QMainWindow, private RecordingHost
{
    Q_OBJECT

public:
    // opener chooses the devices behind pl and rc (tests pass a stand-in).
    explicit TForm1(DeviceOpener opener = openDeviceForFile, QWidget *parent = nullptr);
    ~TForm1() override;

    // The list window whose list the engine reads; set once at start-up.
    void setListWindow(TForm2 *listWindow) { listWindow_ = listWindow; }

    const RecordingControl &engine() const { return engine_; }

    // Handlers, named after their component and event.
    void goClick();
    void timerTimer();
    void plNotify(MediaPlayer::NotifyResult result, const QString &message);
    void N2Click();
    void saveClick();
    void ExitClick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // RecordingHost
    bool showOpenDialog() override;
    QByteArray openDialogFileName() const override;
    bool showSaveDialog() override;
    QByteArray saveDialogFileName() const override;
    void setGoEnabled(bool enabled) override;
    void setNokori(const QString &text) override;
    void setLabel(const QString &text) override;
    void setTimerEnabled(bool enabled) override;
    const RecordingList &recordingList() const override;

    void showGoHint();
    void buildMenu();

    FileDialog opendia;
    FileDialog savedia;
    MediaPlayer pl;
    MediaPlayer rc;
    QPushButton *go;
    QTimer timer;
    QLabel *label;
    QStatusBar *StatusBar1;
    QMenu *File1;
    QAction *save;
    QMenu *Edit1;
    QAction *N1;
    QAction *Exit;
    QAction *N2;
    QLabel *nokori;
    FileDialog save_text;
    // The copy of the list that an export writes; set only while one runs.
    std::optional<QList<QByteArray>> text_list;

    TForm2 *listWindow_ = nullptr;
    RecordingControl engine_;
};
