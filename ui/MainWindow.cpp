#include "ui/MainWindow.h"

#include "recordlist/ListExport.h"
#include "recordlist/ListImport.h"
#include "recordlist/RecordingList.h"
#include "ui/FailureDisplay.h"
#include "ui/LevelMeter.h"
#include "ui/ListWindow.h"
#include "ui/SettingsDialog.h"
#include "ui/UiFonts.h"

#include <QActionGroup>
#include <QApplication>
#include <QDialog>
#include <QCloseEvent>
#include <QDropEvent>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>

namespace sorvane {

namespace {

const QString startHint = QStringLiteral("録音を開始します");

QLabel *makeLabel(QWidget *parent, const char *name, const QString &text, int x, int y, int pixelSize)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setFont(japaneseUiFont(pixelSize));
    label->move(x, y);
    label->adjustSize();
    return label;
}

// The folder of a MIDI file, where its audio file is first proposed: a
// dialog that has a name of its own opens in that name's folder, the one the
// user saved in last.
QByteArray folderOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? QByteArray() : path.left(std::max<qsizetype>(slash, 1));
}

} // namespace

MainWindow::MainWindow(RecordingList &list, TakeFactory takes, QWidget *parent)
    : QMainWindow(parent,
                  Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                      | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      list_(list),
      midiDialog_(this, FileDialog::Mode::Open, midiOpenFilters(), QString(),
                  QStringLiteral("midiDialog")),
      wavDialog_(this, FileDialog::Mode::Save, QStringLiteral("wavファイル|*.wav|全てのファイル(*.*)|*.*"),
                 QStringLiteral("wav"), QStringLiteral("wavDialog")),
      listFileDialog_(this, FileDialog::Mode::Save,
                      QStringLiteral("テキストファイル(*.txt)|*.txt|全てのファイル(*.*)|*.*"), QStringLiteral("txt"),
                      QStringLiteral("listFileDialog")),
      recording_(list, std::move(takes))
{
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QStringLiteral("Sorvane"));

    // The window's font is for its controls; the menu, the status bar and the
    // standard dialogs keep the system's.
    auto *client = new QWidget(this);
    client->setFont(japaneseUiFont(12));
    client->setFixedSize(185, 54);
    setCentralWidget(client);

    startButton_ = new QPushButton(QStringLiteral("開始！！"), client);
    startButton_->setObjectName(QStringLiteral("startButton"));
    startButton_->setGeometry(0, 8, 97, 25);
    startButton_->setAutoDefault(true);     // Enter presses it as Space does
    startButton_->installEventFilter(this);
    connect(startButton_, &QPushButton::clicked, this, &MainWindow::startClicked);

    elapsedLabel_ = makeLabel(client, "elapsedLabel", QStringLiteral("0:0"), 104, 8, 21);
    statusLabel_ = makeLabel(client, "statusLabel", QStringLiteral("停止中"), 88, 34, 15);

    statusBar_ = new QStatusBar(this);
    statusBar_->setObjectName(QStringLiteral("statusBar"));
    statusBar_->setSizeGripEnabled(false);
    statusBar_->setFixedHeight(19);
    setStatusBar(statusBar_);

    // How far the take or the batch is, and for a batch the time left.
    progressBar_ = new QProgressBar(statusBar_);
    progressBar_->setObjectName(QStringLiteral("progressBar"));
    progressBar_->setRange(0, 1000);
    progressBar_->setFixedWidth(110);
    progressBar_->setTextVisible(true);
    progressBar_->hide();
    statusBar_->addPermanentWidget(progressBar_);
    addLevelMeter();

    buildMenu();
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    connect(&recording_, &WindowRecording::startEnabledChanged, this, &MainWindow::startEnabledChanged);
    connect(&recording_, &WindowRecording::statusTextChanged, this, &MainWindow::setStatusText);
    connect(&recording_, &WindowRecording::elapsedTextChanged, this, &MainWindow::setElapsedText);
    connect(&recording_, &WindowRecording::progressChanged, this, &MainWindow::setProgress);
    connect(&recording_, &WindowRecording::timeLeftChanged, this, &MainWindow::setTimeLeft);
    connect(&recording_, &WindowRecording::failed, this, [this](const QString &message) { showFailure(this, message); });
    connect(&recording_, &WindowRecording::notice, statusBar_, [this](const QString &text) { statusBar_->showMessage(text); });

    startButton_->setFocus();
}

MainWindow::~MainWindow() = default;

// The Start button's hint shows while the pointer is over it and it is
// enabled; a disabled button is not found under the pointer.
// The button is also the window's only control that takes the focus, and
// disabling it for a take leaves the window with none: it takes the focus
// back when it is enabled again in the active window, unless the menu bar
// has it meanwhile.
bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == startButton_) {
        switch (event->type()) {
        case QEvent::Enter:
            showStartHint();
            break;
        case QEvent::EnabledChange:
            showStartHint();
            if (startButton_->isEnabled() && isActiveWindow() && !focusWidget())
                startButton_->setFocus(Qt::OtherFocusReason);
            break;
        case QEvent::Leave:
            statusBar_->clearMessage();
            break;
        default:
            break;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// Leaves any other hint (a highlighted menu item's) alone.
void MainWindow::showStartHint()
{
    if (startButton_->isEnabled() && startButton_->underMouse())
        statusBar_->showMessage(startHint);
    else if (statusBar_->currentMessage() == startHint)
        statusBar_->clearMessage();
}

void MainWindow::startClicked()
{
    runHandler(this, [this] {
        if (list_.count() > 0) {
            wavDialog_.setStartFolder(folderOf(list_.entry(0)));
            if (wavDialog_.execute())
                recording_.startBatch(wavDialog_.fileName());
            return;
        }
        if (!midiDialog_.execute())
            return;
        startSingleTake(midiDialog_.fileName());
    });
}

// Closing during a take keeps what was recorded so far.
void MainWindow::closeEvent(QCloseEvent *event)
{
    recording_.stopAndSave();
    event->accept();
}

void MainWindow::closeWithItsDialogs()
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<QDialog *>(window); dialog && dialog->isVisible())
            dialog->reject();
    }
    close();
}

void MainWindow::startEnabledChanged(bool enabled)
{
    startButton_->setEnabled(enabled);
    stopAction_->setEnabled(!enabled);
    // Disabled during the take, the button lost the keyboard focus: once the
    // take is over, Enter starts the next one, as it started this one.
    if (enabled && !focusWidget())
        startButton_->setFocus();
}

void MainWindow::setProgress(int permille)
{
    progressBar_->setVisible(permille >= 0);
    progressBar_->setValue(std::clamp(permille, 0, 1000));
}

void MainWindow::setTimeLeft(const QString &text)
{
    progressBar_->setFormat(text.isEmpty() ? QStringLiteral("%p%") : text);
}

void MainWindow::setStatusText(const QString &text)
{
    statusLabel_->setText(text);
    statusLabel_->adjustSize();
}

void MainWindow::setElapsedText(const QString &text)
{
    elapsedLabel_->setText(text);
    elapsedLabel_->adjustSize();
}

void MainWindow::startSingleTake(const QByteArray &midiPath)
{
    const Music music = openMusic(midiPath, recording_.soundSettings().sampleRate);
    wavDialog_.setStartFolder(folderOf(midiPath));
    if (!wavDialog_.execute())
        return;
    recording_.startSingle(music, wavDialog_.fileName());
}

void MainWindow::midiFileDropped(const QByteArray &midiPath)
{
    runHandler(this, [this, &midiPath] {
        if (recording_.state() == WindowRecording::State::Idle)
            startSingleTake(midiPath);
    });
}

// One file, and only while no take runs; anything else is not taken.
void MainWindow::dragEnterEvent(QDragEnterEvent *event)
{
    if (droppedPaths(event->mimeData()).size() == 1 && recording_.state() == WindowRecording::State::Idle)
        event->acceptProposedAction();
}

// The take is started once the drop has ended: the program the file comes
// from waits until the drop returns, and the WAV dialog would hold it.
void MainWindow::dropEvent(QDropEvent *event)
{
    const QList<QByteArray> paths = droppedPaths(event->mimeData());
    if (paths.size() != 1 || recording_.state() != WindowRecording::State::Idle)
        return;
    event->acceptProposedAction();
    QMetaObject::invokeMethod(this, [this, path = paths.constFirst()] { midiFileDropped(path); }, Qt::QueuedConnection);
}


// Below the Start button, left of the status text: inside the small window
// whatever it shows, and leaving the status bar's width to its messages.
void MainWindow::addLevelMeter()
{
    auto *meter = new LevelMeter(centralWidget());
    meter->setObjectName(QStringLiteral("levelMeter"));
    meter->move((startButton_->width() - meter->width()) / 2, 37);
    meter->hide();
    connect(&recording_, &WindowRecording::levelMeterShown, meter, &QWidget::setVisible);
    connect(&recording_, &WindowRecording::levelChanged, meter, &LevelMeter::setLevel);
}

} // namespace sorvane
