#include "app/Form1.h"

#include "app/FailureDisplay.h"
#include "app/UiFonts.h"
#include "recordlist/Form2.h"
#include "recordlist/ListExport.h"

#include <QEvent>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>

namespace {

const QString goHint = QStringLiteral("録音を開始します");

QLabel *makeLabel(QWidget *parent, const char *name, const QString &text, int x, int y, int pixelSize)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setFont(japaneseUiFont(pixelSize));
    label->move(x, y);
    label->adjustSize();
    return label;
}

} // namespace

TForm1::TForm1(DeviceOpener opener, QWidget *parent)
    : QMainWindow(parent,
                  Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                      | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      opendia(this, FileDialog::Mode::Open, QStringLiteral("midiファイル(*.mid)|*.mid"), QString(),
              QStringLiteral("opendia")),
      savedia(this, FileDialog::Mode::Save, QStringLiteral("wavファイル|*.wav|全てのファイル(*.*)|*.*"),
              QStringLiteral("wav"), QStringLiteral("savedia")),
      pl(opener),
      rc(opener),
      save_text(this, FileDialog::Mode::Save,
                QStringLiteral("テキストファイル(*.txt)|*.txt|全てのファイル(*.*)|*.*"), QStringLiteral("txt"),
                QStringLiteral("save_text")),
      engine_(*this, pl, rc)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Sorvane"));

    // The window's font is for its controls; the menu, the status bar and the
    // standard dialogs keep the system's.
    auto *client = new QWidget(this);
    client->setFont(japaneseUiFont(12));
    client->setFixedSize(185, 54);
    setCentralWidget(client);

    go = new QPushButton(QStringLiteral("開始！！"), client);
    go->setObjectName(QStringLiteral("go"));
    go->setGeometry(0, 8, 97, 25);
    go->setAutoDefault(true);   // Enter presses it as Space does
    go->installEventFilter(this);
    connect(go, &QPushButton::clicked, this, &TForm1::goClick);

    label = makeLabel(client, "label", QStringLiteral("0:0"), 104, 8, 21);
    nokori = makeLabel(client, "nokori", QStringLiteral("停止中"), 88, 34, 15);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    StatusBar1->setFixedHeight(19);
    setStatusBar(StatusBar1);

    buildMenu();
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    timer.setInterval(1000);
    connect(&timer, &QTimer::timeout, this, &TForm1::timerTimer);
    connect(&pl, &MediaPlayer::notified, this, &TForm1::plNotify);

    go->setFocus();
}

TForm1::~TForm1() = default;

void TForm1::buildMenu()
{
    File1 = menuBar()->addMenu(QStringLiteral("ファイル(&F)"));
    File1->setObjectName(QStringLiteral("File1"));
    save = File1->addAction(QStringLiteral("リストの保存(&S)"), this, &TForm1::saveClick);
    save->setObjectName(QStringLiteral("save"));
    save->setStatusTip(QStringLiteral("録音リストを保存します"));
    N1 = File1->addSeparator();
    Exit = File1->addAction(QStringLiteral("終了(&X)"), this, &TForm1::ExitClick);
    Exit->setObjectName(QStringLiteral("Exit"));
    Exit->setStatusTip(QStringLiteral("終了します"));

    Edit1 = menuBar()->addMenu(QStringLiteral("編集(&E)"));
    Edit1->setObjectName(QStringLiteral("Edit1"));
    N2 = Edit1->addAction(QStringLiteral("録音リストの編集(&L)"), this, &TForm1::N2Click);
    N2->setObjectName(QStringLiteral("N2"));
    N2->setStatusTip(QStringLiteral("録音リストの編集ウィンドウを開きます"));

    // A closing menu leaves no hint behind.
    for (QMenu *menu : {File1, Edit1})
        connect(menu, &QMenu::aboutToHide, StatusBar1, &QStatusBar::clearMessage);
}

// go's hint shows while the pointer is over it and it is enabled; a disabled
// button is not found under the pointer.
// go is also the window's only control that takes the focus, and disabling it
// for a take leaves the window with none: it takes the focus back when it is
// enabled again in the active window, unless the menu bar has it meanwhile.
// (Activating a window without a focus gives go the focus already.)
bool TForm1::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == go) {
        switch (event->type()) {
        case QEvent::Enter:
            showGoHint();
            break;
        case QEvent::EnabledChange:
            showGoHint();
            if (go->isEnabled() && isActiveWindow() && !focusWidget())
                go->setFocus(Qt::OtherFocusReason);
            break;
        case QEvent::Leave:
            StatusBar1->clearMessage();
            break;
        default:
            break;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// Leaves any other hint (a highlighted menu item's) alone.
void TForm1::showGoHint()
{
    if (go->isEnabled() && go->underMouse())
        StatusBar1->showMessage(goHint);
    else if (StatusBar1->currentMessage() == goHint)
        StatusBar1->clearMessage();
}

void TForm1::goClick()
{
    runHandler(this, [this] { engine_.goClick(); });
}

void TForm1::timerTimer()
{
    runHandler(this, [this] { engine_.timerTimer(); });
}

void TForm1::plNotify(MediaPlayer::NotifyResult result, const QString &message)
{
    runHandler(this, [&] { engine_.plNotify(result, message); });
}

void TForm1::N2Click()
{
    if (listWindow_)
        listWindow_->exec();
}

void TForm1::saveClick()
{
    runHandler(this, [this] {
        text_list.emplace(recordingList().entries());
        // The copy is released however the export ends.
        struct Release
        {
            std::optional<QList<QByteArray>> &copy;
            ~Release() { copy.reset(); }
        } release{text_list};
        if (!save_text.execute())
            return;
        writeListText(*text_list, save_text.fileName());
    });
}

void TForm1::ExitClick()
{
    close();
}

bool TForm1::showOpenDialog()
{
    return opendia.execute();
}

QByteArray TForm1::openDialogFileName() const
{
    return opendia.fileName();
}

bool TForm1::showSaveDialog()
{
    return savedia.execute();
}

QByteArray TForm1::saveDialogFileName() const
{
    return savedia.fileName();
}

void TForm1::setGoEnabled(bool enabled)
{
    go->setEnabled(enabled);
}

void TForm1::setNokori(const QString &text)
{
    nokori->setText(text);
    nokori->adjustSize();
}

void TForm1::setLabel(const QString &text)
{
    label->setText(text);
    label->adjustSize();
}

void TForm1::setTimerEnabled(bool enabled)
{
    if (!enabled)
        timer.stop();
    else if (!timer.isActive())
        timer.start();
}

const RecordingList &TForm1::recordingList() const
{
    return listWindow_->list();
}
