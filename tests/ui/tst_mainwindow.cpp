// The main window, driven as a user drives it: its controls, hints, menu,
// failure display and a real take through the devices.
#include "support/AppWindows.h"
#include "support/GuiHelpers.h"
#include "support/MidiWriter.h"
#include "support/ModalScript.h"
#include "support/SoundServer.h"

#include <QtTest>
#include <QtWidgets>
#include "support/PrivateSoundServer.h"
#include "support/WavAnalysis.h"
#include "audiofile/WavSeedFile.h"

using namespace sorvane;

// Drives the main window with mouse and key events and compares what it then shows, stores or
// records. Each test builds its own AppWindows, so widget state does not pass from one test to the
// next, while QSettings and the current directory belong to the whole process. Where a click opens
// dialogs, their answers are queued in a ModalScript beforehand, and done() is checked straight
// after the click to see that they were used up. Values read inside such a handler are copied out
// and compared afterwards. Two tests go further and record through the sound server, then read the
// WAV file back.
class MainWindowTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the first test. QSettings without arguments finds its storage by the
    // application name, so the name has to be in place before a window reads its settings or a
    // test clears them.
    void initTestCase() { QApplication::setApplicationName(QStringLiteral("sorvane")); }

    void stateAfterStart()
    {
        // The process moves into an empty folder before the window is made. A file written under a
        // relative path during start-up would then turn up in the directory listing compared
        // below.
        QTemporaryDir dir;
        QDir::setCurrent(dir.path());
        AppWindows w;
        QCOMPARE(w.mainWindow.windowTitle(), QStringLiteral("Sorvane"));
        QCOMPARE(w.child<QLabel>("elapsedLabel")->text(), QStringLiteral("0:0"));
        QCOMPARE(w.statusText(), QStringLiteral("停止中"));
        QCOMPARE(w.statusBarMessage(), QString());
        QVERIFY(w.startButton()->isEnabled());
        QCOMPARE(w.startButton()->text(), QStringLiteral("開始！！"));
        // The focus arrives only after the window system has activated the window, so this waits
        // through the event loop instead of comparing at once.
        QTRY_VERIFY(w.startButton()->hasFocus());
        QVERIFY(!w.listWindow.isVisible());
        QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());

        // Client area 185 x 73 below the menu bar, fixed, without maximize.
        QCOMPARE(w.mainWindow.centralWidget()->size(), QSize(185, 54));
        // The central widget is 54 pixels high and the status bar 19, which gives the 73 pixels
        // checked next for the window without its menu bar. A change to one of the three numbers
        // needs a change to another.
        QCOMPARE(w.child<QStatusBar>("statusBar")->height(), 19);
        QCOMPARE(w.mainWindow.height() - w.mainWindow.menuBar()->height(), 73);
        // Equal minimum and maximum sizes are what keeps the user from resizing the window.
        QCOMPARE(w.mainWindow.minimumSize(), w.mainWindow.maximumSize());
        QVERIFY(!(w.mainWindow.windowFlags() & Qt::WindowMaximizeButtonHint));
        QCOMPARE(w.startButton()->geometry(), QRect(0, 8, 97, 25));
        QCOMPARE(w.child<QLabel>("elapsedLabel")->pos(), QPoint(104, 8));
        QCOMPARE(w.child<QLabel>("statusLabel")->pos(), QPoint(88, 34));
        QCOMPARE(w.child<QLabel>("elapsedLabel")->font().pixelSize(), 21);
        QCOMPARE(w.child<QLabel>("statusLabel")->font().pixelSize(), 15);
        QCOMPARE(w.startButton()->font().pixelSize(), 12);
        // go is the only control that takes the focus.
        for (QWidget *widget : w.mainWindow.centralWidget()->findChildren<QWidget *>())
            QCOMPARE(widget->focusPolicy() != Qt::NoFocus, widget == w.startButton());
        QVERIFY(w.startButton()->toolTip().isEmpty());
        // The menu and the status bar keep the system's font.
        QCOMPARE(w.child<QStatusBar>("statusBar")->font(), QApplication::font());
        // A platform may give menu bars a font of their own, so the menu bar is compared with the
        // application font for that widget, not with the general one used for the status bar.
        QCOMPARE(w.mainWindow.menuBar()->font(), QApplication::font(w.mainWindow.menuBar()));
    }

    // A hint is expected only in the first row. The disabled button must show none, and the other
    // rows must end with the button's hint taken away once the pointer has moved on.
    void hintsFollowThePointer_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("goEnabled");
        QTest::addColumn<QString>("status");
        QTest::newRow("go enabled") << "startButton" << true << "録音を開始します";
        QTest::newRow("go disabled") << "startButton" << false << "";
        QTest::newRow("elapsed time") << "elapsedLabel" << true << "";
        QTest::newRow("status text") << "statusLabel" << true << "";
        QTest::newRow("status bar") << "statusBar" << true << "";
        QTest::newRow("background") << "background" << true << "";
    }

    void hintsFollowThePointer()
    {
        QFETCH(QString, target);
        QFETCH(bool, goEnabled);
        QFETCH(QString, status);
        AppWindows w;
        w.startButton()->setEnabled(goEnabled);
        // The button covers x 0 to 96 and y 8 to 32, so (180, 2) lies outside it. Starting there
        // makes the next move a real entry into the button.
        QTest::mouseMove(w.mainWindow.centralWidget(), QPoint(180, 2));
        QTest::mouseMove(w.startButton(), w.startButton()->rect().center());     // from the button…
        // "background" is not an object name but stands for the central widget itself, so it must
        // not be looked up as a child.
        QWidget *destination = target == "background" ? w.mainWindow.centralWidget()
                                                      : w.child(target.toLatin1().constData());
        // For the background the centre would not do as a point clear of the controls, so (150,
        // 50) is used: to the right of the button and below it.
        const QPoint at = target == "background" ? QPoint(150, 50) : destination->rect().center();
        QTest::mouseMove(destination, at);                      // …to the target
        QTRY_COMPARE(w.statusBarMessage(), status);
    }

    // The pointer stays where it is after the first move. The later changes of the hint therefore
    // have to come from the button being disabled and enabled, not from a mouse event.
    void hintFollowsGoBeingDisabled()
    {
        AppWindows w;
        QTest::mouseMove(w.startButton(), w.startButton()->rect().center());
        QTRY_COMPARE(w.statusBarMessage(), QStringLiteral("録音を開始します"));
        w.startButton()->setEnabled(false);
        QTRY_COMPARE(w.statusBarMessage(), QString());
        w.startButton()->setEnabled(true);
        QTRY_COMPARE(w.statusBarMessage(), QStringLiteral("録音を開始します"));
    }

    // Each row gives the letter that opens a menu together with Alt, the object names of the menu
    // and of the action in it, and the hint expected for that action.
    void menuHints_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("hint");
        QTest::newRow("save") << int(Qt::Key_F) << "fileMenu" << "saveListAction" << "録音リストを保存します";
        QTest::newRow("exitAction") << int(Qt::Key_F) << "fileMenu" << "exitAction" << "終了します";
        QTest::newRow("editListAction") << int(Qt::Key_E) << "editMenu" << "editListAction" << "録音リストの編集ウィンドウを開きます";
        QTest::newRow("synthesizerSourceAction") << int(Qt::Key_E) << "editMenu" << "synthesizerSourceAction"
                                                 << "シンセサイザーの音だけを録音します";
        QTest::newRow("deviceSourceAction") << int(Qt::Key_E) << "editMenu" << "deviceSourceAction"
                                            << "録音デバイス (既定の入力) の音を録音します";
        QTest::newRow("settingsAction") << int(Qt::Key_E) << "editMenu" << "settingsAction" << "音の設定を変更します";
    }

    // Where a take's sound comes from: the synthesiser at first, then what
    // the user chose in the Edit menu, also after a restart.
    void soundSourceIsRemembered()
    {
        // What an earlier run or test stored would hide the first-start default, so the settings
        // are emptied before the first window reads them.
        QSettings().clear();
        {
            // The inner block destroys this window before the next one is built, which is how a
            // restart is played here. What the second window knows has to come from the stored
            // settings.
            AppWindows w;
            QVERIFY(w.mainWindow.findChild<QAction *>("synthesizerSourceAction")->isChecked());
            QCOMPARE(w.mainWindow.recording().origin(), SoundOrigin::Synthesizer);
            QTest::keyClick(&w.mainWindow, Qt::Key_E, Qt::AltModifier);
            QMenu *popup = w.child<QMenu>("editMenu");
            QTRY_VERIFY(popup->isVisible());
            // D is the access key of 録音デバイスから録音(&D), so the choice is made by keyboard alone:
            // Alt+E, then D.
            QTest::keyClick(popup, Qt::Key_D);
            QCOMPARE(w.mainWindow.recording().origin(), SoundOrigin::RecordingDevice);
        }
        // Keep is needed here: the second window must find the choice the first one stored.
        AppWindows again(standardTakes(), AppWindows::Remembered::Keep);
        QVERIFY(again.mainWindow.findChild<QAction *>("deviceSourceAction")->isChecked());
        // Both actions are looked at because they exclude each other; a restored choice that left
        // the old one checked as well would fail here.
        QVERIFY(!again.mainWindow.findChild<QAction *>("synthesizerSourceAction")->isChecked());
        QCOMPARE(again.mainWindow.recording().origin(), SoundOrigin::RecordingDevice);
        // Later tests should not start with the recording device as their sound source.
        QSettings().clear();
    }

    void menuHints()
    {
        QFETCH(int, key);
        QFETCH(QString, menu);
        QFETCH(QString, action);
        QFETCH(QString, hint);
        AppWindows w;
        QMenu *popup = w.child<QMenu>(menu.toLatin1().constData());
        QTest::keyClick(&w.mainWindow, Qt::Key(key), Qt::AltModifier);
        QTRY_VERIFY(popup->isVisible());
        QAction *item = w.mainWindow.findChild<QAction *>(action);
        // The pointer first goes one pixel below the item's centre and then onto it, so that the
        // second move is a change of position and not a repeat of the same point.
        QTest::mouseMove(popup, popup->actionGeometry(item).center() + QPoint(0, 1));
        QTest::mouseMove(popup, popup->actionGeometry(item).center());
        QTRY_COMPARE(w.statusBarMessage(), hint);
        // A take that ends meanwhile (go enabled again) leaves the item's hint alone.
        w.startButton()->setEnabled(false);
        w.startButton()->setEnabled(true);
        // Compared without waiting, as the hint has to stay in place right through the button's
        // change of state.
        QCOMPARE(w.statusBarMessage(), hint);
        QTest::keyClick(popup, Qt::Key_Escape);
        QTRY_VERIFY(!popup->isVisible());
        QTRY_COMPARE(w.statusBarMessage(), QString());
    }

    // Flattens the menu bar into one list: each menu's title, then its entries from top to bottom.
    // A separator has an empty text and so appears as "".
    void menuAccessKeys()
    {
        AppWindows w;
        QStringList captions;
        for (QAction *action : w.mainWindow.menuBar()->actions()) {
            captions << action->text();
            for (QAction *item : action->menu()->actions())
                captions << item->text();
        }
        // The letter after & is the access key. Letters may repeat between menus, as S and O do,
        // but not within one: File uses O, S, C and X, Edit uses L, S, D, F and O. Other tests
        // press some of these letters, so a changed letter has to be changed there too.
        QCOMPARE(captions, (QStringList{"ファイル(&F)", "リストの読み込み(&O)", "リストの保存(&S)", "中止(&C)", "", "終了(&X)",
                                        "編集(&E)", "録音リストの編集(&L)", "", "シンセサイザーの音を録音(&S)",
                                        "録音デバイスから録音(&D)", "高速変換 (再生しない)(&F)", "", "設定...(&O)"}));
    }

    void failureDisplay()
    {
        QTemporaryDir dir;
        const QString text = writeFixture(dir.filePath("notes.mid"), "not a MIDI file");
        AppWindows w;
        QString caption, message;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        int buttons = 0;
        // The box exists only while the click is being handled, so its caption, text, icon and
        // number of buttons are copied into the variables above. A failed QCOMPARE in the handler
        // would return from the handler alone, not from the test.
        ModalScript script;
        script.fileDialog("midiDialog", text).messageBox([&](QMessageBox *box) {
            caption = box->windowTitle();
            message = box->text();
            icon = box->icon();
            buttons = int(box->buttons().size());
        });
        // No answer for a save dialog is queued: the wrong file has to be refused before the user
        // is asked where to save.
        QTest::mouseClick(w.startButton(), Qt::LeftButton);
        QVERIFY(script.done());
        QCOMPARE(caption, QStringLiteral("sorvane"));
        QCOMPARE(icon, QMessageBox::Critical);
        QCOMPARE(buttons, 1);
        // The message has to name both the file and the cause. QVERIFY2 prints the whole message
        // if one of them is absent.
        QVERIFY2(message.contains(text) && message.contains("MIDI ファイルではありません"), qPrintable(message));
        QVERIFY(w.startButton()->isEnabled());
    }

    // Plays a take's start and end by disabling and enabling the button, since Qt takes the focus
    // from a disabled widget and does not give it back by itself.
    void goHasTheFocusAgainAfterATake()
    {
        AppWindows w;
        QVERIFY(QTest::qWaitForWindowActive(&w.mainWindow));
        QTRY_VERIFY(w.startButton()->hasFocus());
        w.startButton()->setEnabled(false);   // as a take starts…
        w.startButton()->setEnabled(true);    // …and ends
        // No waiting here: the focus has to be back by the time setEnabled(true) has returned.
        QVERIFY(w.startButton()->hasFocus());

        // A take that ends while the list window is open.
        w.startButton()->setEnabled(false);
        QWidget *focusInList = nullptr;
        bool listWasActive = false;
        ModalScript script;
        script.modal("listWindow", [&](QWidget *window) {
            // The focus widget is asked of the application as a whole and depends on the active
            // window, so the list window must be active before the button behind it is enabled.
            // Otherwise the reading below would say nothing about stolen focus.
            listWasActive = QTest::qWaitFor([window] { return window->isActiveWindow(); }, 5000);
            w.startButton()->setEnabled(true);
            // Read right after the button was enabled and before OK closes the window: the focus
            // must still be on okButton of the list window.
            focusInList = QApplication::focusWidget();
            QTest::mouseClick(window->findChild<QPushButton *>("okButton"), Qt::LeftButton);
        });
        w.mainWindow.editListClicked();
        QVERIFY(script.done());
        QVERIFY(listWasActive);
        QCOMPARE(focusInList, w.listWindow.findChild<QWidget *>("okButton"));
        w.mainWindow.activateWindow();   // as the window manager does once the list window is gone
        QVERIFY(QTest::qWaitForWindowActive(&w.mainWindow));
        QTRY_VERIFY(w.startButton()->hasFocus());
    }

    // A real take: the dialogs, the devices, the private sound server.
    void recordsATake()
    {
        REQUIRE_PRIVATE_SOUND_SERVER();
        QTemporaryDir dir;
        // MIDI note 69 is A at 440 Hz, the frequency looked for in the recording. The Japanese
        // file names also take the paths through encoding and decoding.
        const QString midi = writeFixture(dir.filePath("曲.mid"), singleNoteMidi(69, 1.5, 79));
        const QString wav = dir.filePath("テイク.wav");
        AppWindows w;
        // Attached before the click, since the expected history begins with 停止中, the text shown
        // before the take starts.
        LabelHistory statusTexts(w.statusLabel());
        ModalScript script;
        script.fileDialog("midiDialog", midi).fileDialog("wavDialog", dir.filePath("テイク"));   // ".wav" is added
        QTest::mouseClick(w.startButton(), Qt::LeftButton);
        QVERIFY(script.done());
        QVERIFY(!w.startButton()->isEnabled());
        QCOMPARE(w.statusText(), QStringLiteral("録音中"));
        // The take runs in real time with a note of 1.5 s, so the limit of 20 s leaves ample room
        // for devices that are slow to start.
        QTRY_VERIFY_WITH_TIMEOUT(w.startButton()->isEnabled(), 20000);
        QCOMPARE(statusTexts.texts, (QStringList{"停止中", "録音中", "終了"}));
        // The keyboard is back on 開始！！: Enter starts the next take.
        QTRY_COMPARE(w.mainWindow.focusWidget(), static_cast<QWidget *>(w.startButton()));
        // At least one full second must have been counted and fewer than ten, so "0:0" and "0:10"
        // both fail.
        QVERIFY(QRegularExpression("^0:[1-9]$").match(w.child<QLabel>("elapsedLabel")->text()).hasMatch());

        const WavContents take = readWav(wav);
        QVERIFY2(take.valid, qPrintable(take.error));
        // A negative frame number means that no sound was found, so this is checked before the
        // number is used as an offset.
        const int64_t first = firstSoundFrame(take);
        QVERIFY(first >= 0);
        // 11025 frames are a quarter of a second at 44100 Hz, so the measurement begins after the
        // note's attack. The result may be off by less than 3 Hz.
        QVERIFY(qAbs(dominantFrequency(take, first + 11025, 44100) - 440.0) < 3.0);
        // A silent run between the first and the last sound would be a gap in the held note, as a
        // lost buffer leaves.
        QCOMPARE(silentRunsBetween(take, first, lastSoundFrame(take)), 0);
    }

    // Closing during a take ends at once; the file keeps a valid empty WAV.
    void closingDuringATake()
    {
        REQUIRE_PRIVATE_SOUND_SERVER();
        QTemporaryDir dir;
        const QString midi = writeFixture(dir.filePath("long.mid"), singleNoteMidi(69, 10.0, 79));
        const QString wav = dir.filePath("cut.wav");
        // Held by pointer so that the windows can be destroyed at a chosen moment, before the file
        // is read, and not at the end of the test.
        auto w = std::make_unique<AppWindows>();
        ModalScript script;
        script.fileDialog("midiDialog", midi).fileDialog("wavDialog", wav);
        QTest::mouseClick(w->startButton(), Qt::LeftButton);
        QVERIFY(script.done());
        // An idle test server may take up to two seconds to start playing.
        QTest::qWait(3000);
        w->mainWindow.findChild<QAction *>("exitAction")->trigger();
        QVERIFY(!w->mainWindow.isVisible());
        QVERIFY(w->mainWindow.testAttribute(Qt::WA_QuitOnClose));   // so the run ends
        w.reset();   // the windows go with their devices
        // What was recorded up to the close is kept as a valid file: the
        // close stopped the take, it did not wait for the 10 s piece to end.
        const WavContents take = readWav(wav);
        QVERIFY2(take.valid, qPrintable(take.error));
        // Of the 3 s waited, up to 2 s can pass before playing starts, which leaves roughly 1 to 3
        // s of sound. The limits of 0.5 and 5 s allow for that and still exclude a file holding
        // the whole 10 s.
        QVERIFY2(take.seconds() > 0.5 && take.seconds() < 5.0, qPrintable(QString::number(take.seconds())));
        QVERIFY(firstSoundFrame(take) >= 0);
        // Hidden files are listed too, so a temporary file left beside the recording would be
        // noticed. The names come sorted, hence "cut.wav" before "long.mid".
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"cut.wav", "long.mid"}));
        QCOMPARE(soundServerStreamCount(), 0);   // no stream left on the server
    }

    // A termination signal ends the run whatever is open over the window:
    // nothing is left on screen to keep the program alive.
    void terminationClosesTheOpenDialogs_data()
    {
        QTest::addColumn<QStringList>("open");   // the windows opened, in turn, by name
        QTest::newRow("the list window") << QStringList{"listWindow"};
        QTest::newRow("the open dialog") << QStringList{"midiDialog"};
        QTest::newRow("the list window's dialog") << QStringList{"listWindow", "addDialog"};
    }

    void terminationClosesTheOpenDialogs()
    {
        QFETCH(QStringList, open);
        AppWindows w;
        // Queues a click on addButton for each window except the last. With {"listWindow",
        // "addDialog"} the body runs once, for listWindow; with a single name it does not run at
        // all.
        for (qsizetype i = 0; i + 1 < open.size(); ++i) {
            w.script.modal(open.at(i), [](QWidget *window) {
                QTest::mouseClick(window->findChild<QPushButton *>("addButton"), Qt::LeftButton);
            });
        }
        // The close is asked for from inside the innermost dialog. The call below that opened the
        // first window can return only when each nested dialog has ended.
        w.script.modal(open.constLast(), [&w](QWidget *) { w.mainWindow.closeWithItsDialogs(); });
        if (open.constFirst() == "listWindow")
            w.mainWindow.editListClicked();
        else
            QTest::mouseClick(w.startButton(), Qt::LeftButton);
        QVERIFY(w.script.done());
        // Names are collected instead of a count, so that a failure tells which window stayed
        // open.
        QStringList shown;
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (window->isVisible())
                shown << window->objectName();
        }
        QCOMPARE(shown, QStringList());
    }
};

QTEST_MAIN(MainWindowTest)
#include "tst_mainwindow.moc"
