// The main window's menu: the list files, the source of the takes, the
// settings, and the choices remembered between runs.
#include "ui/MainWindow.h"

#include "recordlist/ListExport.h"
#include "recordlist/ListImport.h"
#include "recordlist/RecordingList.h"
#include "ui/FailureDisplay.h"
#include "ui/ListWindow.h"
#include "ui/SettingsDialog.h"
#include "ui/SystemSoundFonts.h"

#include <QActionGroup>
#include <QMenuBar>
#include <QSettings>
#include <QStatusBar>

namespace sorvane {

namespace {

// buildMenu() reads this key and chooseSource() writes it. Under another key, a choice stored
// earlier would no longer be found and the menu would fall back to the synthesiser.
const QString sourceKey = QStringLiteral("recording/source");

// How the menu's choice is remembered; anything else is the synthesiser.
const std::pair<MainWindow::SourceChoice, QLatin1String> sourceSettings[] = {
    {MainWindow::SourceChoice::Synthesizer, QLatin1String("synthesizer")},
    {MainWindow::SourceChoice::RecordingDevice, QLatin1String("device")},
    {MainWindow::SourceChoice::FastConversion, QLatin1String("fast")},
};

// Compares the stored text with each row of sourceSettings, so "fast" gives FastConversion. On a
// first run nothing is stored, the text is empty and matches no row, which gives Synthesizer.
MainWindow::SourceChoice sourceFromSetting(const QString &value)
{
    for (const auto &[source, setting] : sourceSettings) {
        if (value == setting)
            return source;
    }
    return MainWindow::SourceChoice::Synthesizer;
}

// The reverse lookup in the same table. The empty string is reached only by a choice that has no
// row, and sourceFromSetting() would read that back as Synthesizer, so a new choice needs its row
// as well.
QString settingOfSource(MainWindow::SourceChoice source)
{
    for (const auto &[candidate, setting] : sourceSettings) {
        if (candidate == source)
            return setting;
    }
    return QString();
}

// The choice as the takes see it: where the sound comes from, how fast.
void applySource(WindowRecording &recording, MainWindow::SourceChoice source)
{
    // Synthesizer and FastConversion share one origin and differ only in pace. There is no default
    // case: a choice added without a case here would leave the recording's source as it was.
    switch (source) {
    case MainWindow::SourceChoice::Synthesizer:
        recording.setSource(SoundOrigin::Synthesizer, Pace::RealTime);
        break;
    case MainWindow::SourceChoice::RecordingDevice:
        recording.setSource(SoundOrigin::RecordingDevice, Pace::RealTime);
        break;
    case MainWindow::SourceChoice::FastConversion:
        recording.setSource(SoundOrigin::Synthesizer, Pace::Fast);
        break;
    }
}

} // namespace

// The constructor calls this once statusBar_ exists, since the menus are connected to it at the
// end, and before it connects the recording's signals, whose handler startEnabledChanged() uses
// stopAction_.
void MainWindow::buildMenu()
{
    fileMenu_ = menuBar()->addMenu(QStringLiteral("ファイル(&F)"));
    fileMenu_->setObjectName(QStringLiteral("fileMenu"));
    addLoadListAction();
    saveListAction_ = fileMenu_->addAction(QStringLiteral("リストの保存(&S)"), this, &MainWindow::saveListClicked);
    saveListAction_->setObjectName(QStringLiteral("saveListAction"));
    saveListAction_->setStatusTip(QStringLiteral("録音リストを保存します"));
    // No key of its own: a stray key must never end a long take.
    stopAction_ = fileMenu_->addAction(QStringLiteral("中止(&C)"), &recording_, &WindowRecording::stop);
    stopAction_->setObjectName(QStringLiteral("stopAction"));
    stopAction_->setStatusTip(QStringLiteral("録音を中止します"));
    // No take runs yet. From here on startEnabledChanged() keeps this the opposite of the Start
    // button.
    stopAction_->setEnabled(false);
    fileMenu_->addSeparator();
    // Goes through closeEvent(), so leaving by the menu during a take also stops and saves it.
    exitAction_ = fileMenu_->addAction(QStringLiteral("終了(&X)"), this, &QWidget::close);
    exitAction_->setObjectName(QStringLiteral("exitAction"));
    exitAction_->setStatusTip(QStringLiteral("終了します"));

    editMenu_ = menuBar()->addMenu(QStringLiteral("編集(&E)"));
    editMenu_->setObjectName(QStringLiteral("editMenu"));
    editListAction_ = editMenu_->addAction(QStringLiteral("録音リストの編集(&L)"), this, &MainWindow::editListClicked);
    editListAction_->setObjectName(QStringLiteral("editListAction"));
    editListAction_->setStatusTip(QStringLiteral("録音リストの編集ウィンドウを開きます"));

    // Where a take's sound comes from, remembered between runs.
    editMenu_->addSeparator();
    // An action group is exclusive by default: checking one source unchecks the other two.
    auto *sources = new QActionGroup(this);
    synthesizerSourceAction_ = editMenu_->addAction(QStringLiteral("シンセサイザーの音を録音(&S)"));
    synthesizerSourceAction_->setObjectName(QStringLiteral("synthesizerSourceAction"));
    synthesizerSourceAction_->setStatusTip(QStringLiteral("シンセサイザーの音だけを録音します"));
    deviceSourceAction_ = editMenu_->addAction(QStringLiteral("録音デバイスから録音(&D)"));
    deviceSourceAction_->setObjectName(QStringLiteral("deviceSourceAction"));
    deviceSourceAction_->setStatusTip(QStringLiteral("録音デバイス (既定の入力) の音を録音します"));
    fastConversionAction_ = editMenu_->addAction(QStringLiteral("高速変換 (再生しない)(&F)"));
    fastConversionAction_->setObjectName(QStringLiteral("fastConversionAction"));
    fastConversionAction_->setStatusTip(QStringLiteral("再生せずに、できるだけ速くWAVファイルを作ります"));
    const std::pair<QAction *, SourceChoice> choices[] = {
        {synthesizerSourceAction_, SourceChoice::Synthesizer},
        {deviceSourceAction_, SourceChoice::RecordingDevice},
        {fastConversionAction_, SourceChoice::FastConversion},
    };
    const SourceChoice remembered = sourceFromSetting(QSettings().value(sourceKey).toString());
    for (const auto &[action, source] : choices) {
        action->setCheckable(true);
        // Setting the check mark does not emit triggered, so restoring the remembered choice
        // neither calls chooseSource() nor writes the setting again.
        action->setChecked(source == remembered);
        sources->addAction(action);
        // The lambda keeps its own copy of source, because it runs long after the loop and the
        // local choices array are gone.
        connect(action, &QAction::triggered, this, [this, source = source] { chooseSource(source); });
    }
    // The check marks alone do not reach the recording, so it is told the remembered source here.
    applySource(recording_, remembered);
    addSettingsAction();

    // A closing menu leaves no hint behind.
    for (QMenu *menu : {fileMenu_, editMenu_})
        connect(menu, &QMenu::aboutToHide, statusBar_, &QStatusBar::clearMessage);
}

void MainWindow::chooseSource(SourceChoice source)
{
    applySource(recording_, source);
    QSettings().setValue(sourceKey, settingOfSource(source));
}

// Does nothing until setListWindow() has been called. exec() returns when the window is closed;
// nothing is copied back, as the list window edits the RecordingList it was given directly.
void MainWindow::editListClicked()
{
    if (listWindow_)
        listWindow_->exec();
}

void MainWindow::saveListClicked()
{
    runHandler(this, [this] {
        // Taken before the dialog opens, so the file gets the list as it stood when the menu item
        // was chosen, even if list_ changes while the dialog is up.
        listCopy_.emplace(list_.entries());
        // The copy is released however the export ends.
        struct Release
        {
            // A reference to listCopy_ itself, so that the reset empties the member and not a
            // duplicate.
            std::optional<QList<QByteArray>> &copy;
            // Runs on a cancelled dialog, after the write, and when an exception leaves the
            // lambda.
            ~Release() { copy.reset(); }
        } release{listCopy_};
        if (!listFileDialog_.execute())
            return;
        writeListText(*listCopy_, listFileDialog_.fileName());
    });
}

void MainWindow::addLoadListAction()
{
    loadListAction_ = fileMenu_->addAction(QStringLiteral("リストの読み込み(&O)"), this, &MainWindow::loadListClicked);
    loadListAction_->setObjectName(QStringLiteral("loadListAction"));
    loadListAction_->setStatusTip(QStringLiteral("録音リストを読み込みます"));
    // Without this Qt sends the window no drag events, and dragEnterEvent() and dropEvent() would
    // never see a MIDI file.
    setAcceptDrops(true);
}

// The list is replaced only once the whole file has been read.
void MainWindow::loadListClicked()
{
    runHandler(this, [this] {
        if (!listOpenDialog_.execute())
            return;
        // Read into a local first: an exception thrown here leaves the lambda before clear(), with
        // the old entries intact.
        const QList<QByteArray> entries = readListText(listOpenDialog_.fileName());
        // The file's entries replace the old ones rather than following them. A file that yields
        // none leaves the list empty, and Start then asks for a single MIDI file.
        list_.clear();
        for (const QByteArray &entry : entries)
            list_.append(entry);
    });
}

// The settings are applied before the first take as they were left. They
// cannot change during a take: a batch's files all have one format.
void MainWindow::addSettingsAction()
{
    editMenu_->addSeparator();
    settingsAction_ = editMenu_->addAction(QStringLiteral("設定...(&O)"), this, &MainWindow::settingsClicked);
    settingsAction_->setObjectName(QStringLiteral("settingsAction"));
    settingsAction_->setStatusTip(QStringLiteral("音の設定を変更します"));
    // The same signal that enables the Start button, so both are unavailable for the same time.
    connect(&recording_, &WindowRecording::startEnabledChanged, settingsAction_, &QAction::setEnabled);
    applySoundSettings(rememberedSoundSettings());
}

void MainWindow::settingsClicked()
{
    SettingsDialog dialog(systemSoundFonts(), this);
    // The dialog opens with the settings in use, so accepting it unchanged applies the same ones
    // again.
    dialog.setSettings(recording_.soundSettings());
    // A cancelled dialog changes neither the recording nor the remembered settings.
    if (dialog.exec() != QDialog::Accepted)
        return;
    applySoundSettings(dialog.settings());
    rememberSoundSettings(dialog.settings());
}

// Used both at start-up and after the settings dialog, so that the recording and the save dialog
// are changed together.
void MainWindow::applySoundSettings(const SoundSettings &settings)
{
    recording_.setSoundSettings(settings);
    // Replaces the WAV filter and extension given in the constructor, so the names the save dialog
    // offers match the format the recording now writes.
    wavDialog_.setFilters(saveFiltersOf(settings.fileFormat), extensionOf(settings.fileFormat));
}

} // namespace sorvane
