#pragma once

#include "take/Take.h"
#include "ui/WindowRecording.h"
#include "ui/FileDialogs.h"

#include <QByteArray>
#include <QList>
#include <QMainWindow>
#include <optional>

class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QStatusBar;

namespace sorvane {

class ListWindow;
class RecordingList;

// The main window: the Start button (開始！！), the elapsed time, the
// recording's status text (停止中, 録音中, 残りn個です, 終了), the menu and the
// status bar with its hints and, while a take runs, its progress. It asks the user through the file dialogs and
// calls its WindowRecording; what that changes comes back by signals.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    // takes makes the takes of the recording (tests pass a scripted stand-in).
    MainWindow(RecordingList &list, TakeFactory takes, QWidget *parent = nullptr);
    ~MainWindow() override;

    // The list window, opened from the Edit menu; set once at start-up.
    void setListWindow(ListWindow *listWindow) { listWindow_ = listWindow; }
    // The window's recording of single takes and batches.
    const WindowRecording &recording() const { return recording_; }
    WindowRecording &recording() { return recording_; }

    // The Edit menu's choice of the takes' sound.
    enum class SourceChoice { Synthesizer, RecordingDevice, FastConversion };

    void startClicked();
    void editListClicked();
    void saveListClicked();
    // Ends the run as closing the window does, also while a dialog or the
    // list window is open over it (a termination signal): those are
    // cancelled, or the run would go on with them on screen.
    void closeWithItsDialogs();

    // Reading a list back, and a MIDI file dropped on the window.
    void loadListClicked();
    // Starts a single take of the file as 開始！！ does after its open dialog.
    void startSingleTake(const QByteArray &midiPath);
    // Does nothing while a take runs.
    void midiFileDropped(const QByteArray &midiPath);

    // The sound of the files made, chosen in the settings dialog.
    void settingsClicked();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void buildMenu();
    void chooseSource(SourceChoice source);
    void showStartHint();
    void startEnabledChanged(bool enabled);
    void setStatusText(const QString &text);
    void setElapsedText(const QString &text);
    void setProgress(int permille);
    void setTimeLeft(const QString &text);
    void addLoadListAction();
    void addSettingsAction();
    void applySoundSettings(const SoundSettings &settings);
    // The level meter of real-time takes, below the Start button.
    void addLevelMeter();

    RecordingList &list_;
    FileDialog midiDialog_;
    FileDialog wavDialog_;
    FileDialog listFileDialog_;
    QPushButton *startButton_;
    QLabel *elapsedLabel_;
    QLabel *statusLabel_;
    QStatusBar *statusBar_;
    QMenu *fileMenu_;
    QAction *saveListAction_;
    QAction *stopAction_;
    QAction *exitAction_;
    QMenu *editMenu_;
    QAction *editListAction_;
    QAction *synthesizerSourceAction_;
    QAction *deviceSourceAction_;
    QAction *fastConversionAction_;
    QProgressBar *progressBar_;
    // The copy of the list that an export writes; set only while one runs.
    std::optional<QList<QByteArray>> listCopy_;

    ListWindow *listWindow_ = nullptr;
    WindowRecording recording_;

    QAction *loadListAction_ = nullptr;
    FileDialog listOpenDialog_{this, FileDialog::Mode::Open,
                               QStringLiteral("テキストファイル(*.txt)|*.txt|全てのファイル(*.*)|*.*"), QString(),
                               QStringLiteral("listOpenDialog")};

    QAction *settingsAction_ = nullptr;
};

} // namespace sorvane
