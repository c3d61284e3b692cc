// The main window, driven as a user drives it: its controls, hints, menu,
// dialogs, failure display and a real take through the devices.
#include "take/RealTimeTake.h"
#include "recordlist/RecordingList.h"
#include "ui/MainWindow.h"
#include "wav/WavSeedFile.h"
#include "ui/ListWindow.h"
#include "support/GuiHelpers.h"
#include "support/MidiWriter.h"
#include "support/ModalScript.h"
#include "support/PrivateSoundServer.h"
#include "support/SoundServer.h"
#include "support/WavAnalysis.h"

#include <QtTest>
#include <QtWidgets>

namespace {

struct Windows
{
    struct TestSettings
    {
        TestSettings() { QStandardPaths::setTestModeEnabled(true); }
    } settings;
    RecordingList list;
    MainWindow mainWindow{list, realTimeTakes()};
    ListWindow listWindow{list};

    Windows()
    {
        mainWindow.show();
        mainWindow.setListWindow(&listWindow);
        QVERIFY(QTest::qWaitForWindowExposed(&mainWindow));
    }
    template <class T = QWidget>
    T *child(const char *name) { return mainWindow.findChild<T *>(QLatin1String(name)); }
    QString status() { return child<QStatusBar>("statusBar")->currentMessage(); }
    QString nokori() { return child<QLabel>("statusLabel")->text(); }
    QPushButton *go() { return child<QPushButton>("startButton"); }
};

// The program's windows on screen, by object name (a nameless one by class).
QStringList visibleWindows()
{
    QStringList names;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible())
            names << (widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                                     : widget->objectName());
    }
    names.sort();
    return names;
}

QPushButton *acceptButton(QFileDialog *dialog)
{
    auto *box = dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
    for (QAbstractButton *button : box->buttons()) {
        if (box->buttonRole(button) == QDialogButtonBox::AcceptRole)
            return qobject_cast<QPushButton *>(button);
    }
    return nullptr;
}

} // namespace

class MainWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QApplication::setApplicationName(QStringLiteral("sorvane")); }

    void stateAfterStart()
    {
        QTemporaryDir dir;
        QDir::setCurrent(dir.path());
        Windows w;
        QCOMPARE(w.mainWindow.windowTitle(), QStringLiteral("Sorvane"));
        QCOMPARE(w.child<QLabel>("elapsedLabel")->text(), QStringLiteral("0:0"));
        QCOMPARE(w.nokori(), QStringLiteral("停止中"));
        QCOMPARE(w.status(), QString());
        QVERIFY(w.go()->isEnabled());
        QCOMPARE(w.go()->text(), QStringLiteral("開始！！"));
        QTRY_VERIFY(w.go()->hasFocus());
        QVERIFY(!w.listWindow.isVisible());
        QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());

        // Client area 185 x 73 below the menu bar, fixed, without maximize.
        QCOMPARE(w.mainWindow.centralWidget()->size(), QSize(185, 54));
        QCOMPARE(w.child<QStatusBar>("statusBar")->height(), 19);
        QCOMPARE(w.mainWindow.height() - w.mainWindow.menuBar()->height(), 73);
        QCOMPARE(w.mainWindow.minimumSize(), w.mainWindow.maximumSize());
        QVERIFY(!(w.mainWindow.windowFlags() & Qt::WindowMaximizeButtonHint));
        QCOMPARE(w.go()->geometry(), QRect(0, 8, 97, 25));
        QCOMPARE(w.child<QLabel>("elapsedLabel")->pos(), QPoint(104, 8));
        QCOMPARE(w.child<QLabel>("statusLabel")->pos(), QPoint(88, 34));
        QCOMPARE(w.child<QLabel>("elapsedLabel")->font().pixelSize(), 21);
        QCOMPARE(w.child<QLabel>("statusLabel")->font().pixelSize(), 15);
        QCOMPARE(w.go()->font().pixelSize(), 12);
        // go is the only control that takes the focus.
        for (QWidget *widget : w.mainWindow.centralWidget()->findChildren<QWidget *>())
            QCOMPARE(widget->focusPolicy() != Qt::NoFocus, widget == w.go());
        QVERIFY(w.go()->toolTip().isEmpty());
        // The menu and the status bar keep the system's font.
        QCOMPARE(w.child<QStatusBar>("statusBar")->font(), QApplication::font());
        QCOMPARE(w.mainWindow.menuBar()->font(), QApplication::font(w.mainWindow.menuBar()));
    }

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
        Windows w;
        w.go()->setEnabled(goEnabled);
        QTest::mouseMove(w.mainWindow.centralWidget(), QPoint(180, 2));
        QTest::mouseMove(w.go(), w.go()->rect().center());     // from the button…
        QWidget *destination = target == "background" ? w.mainWindow.centralWidget()
                                                      : w.child(target.toLatin1().constData());
        const QPoint at = target == "background" ? QPoint(150, 50) : destination->rect().center();
        QTest::mouseMove(destination, at);                      // …to the target
        QTRY_COMPARE(w.status(), status);
    }

    void hintFollowsGoBeingDisabled()
    {
        Windows w;
        QTest::mouseMove(w.go(), w.go()->rect().center());
        QTRY_COMPARE(w.status(), QStringLiteral("録音を開始します"));
        w.go()->setEnabled(false);
        QTRY_COMPARE(w.status(), QString());
        w.go()->setEnabled(true);
        QTRY_COMPARE(w.status(), QStringLiteral("録音を開始します"));
    }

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
    }

    // Where a take's sound comes from: the synthesiser at first, then what
    // the user chose in the Edit menu, also after a restart.
    void soundSourceIsRemembered()
    {
        QSettings().clear();
        {
            Windows w;
            QVERIFY(w.mainWindow.findChild<QAction *>("synthesizerSourceAction")->isChecked());
            QCOMPARE(w.mainWindow.engine().source(), TakeSource::Synthesizer);
            QTest::keyClick(&w.mainWindow, Qt::Key_E, Qt::AltModifier);
            QMenu *popup = w.child<QMenu>("editMenu");
            QTRY_VERIFY(popup->isVisible());
            QTest::keyClick(popup, Qt::Key_D);
            QCOMPARE(w.mainWindow.engine().source(), TakeSource::RecordingDevice);
        }
        Windows again;
        QVERIFY(again.mainWindow.findChild<QAction *>("deviceSourceAction")->isChecked());
        QVERIFY(!again.mainWindow.findChild<QAction *>("synthesizerSourceAction")->isChecked());
        QCOMPARE(again.mainWindow.engine().source(), TakeSource::RecordingDevice);
        QSettings().clear();
    }

    void menuHints()
    {
        QFETCH(int, key);
        QFETCH(QString, menu);
        QFETCH(QString, action);
        QFETCH(QString, hint);
        Windows w;
        QMenu *popup = w.child<QMenu>(menu.toLatin1().constData());
        QTest::keyClick(&w.mainWindow, Qt::Key(key), Qt::AltModifier);
        QTRY_VERIFY(popup->isVisible());
        QAction *item = w.mainWindow.findChild<QAction *>(action);
        QTest::mouseMove(popup, popup->actionGeometry(item).center() + QPoint(0, 1));
        QTest::mouseMove(popup, popup->actionGeometry(item).center());
        QTRY_COMPARE(w.status(), hint);
        // A take that ends meanwhile (go enabled again) leaves the item's hint alone.
        w.go()->setEnabled(false);
        w.go()->setEnabled(true);
        QCOMPARE(w.status(), hint);
        QTest::keyClick(popup, Qt::Key_Escape);
        QTRY_VERIFY(!popup->isVisible());
        QTRY_COMPARE(w.status(), QString());
    }

    void menuAccessKeys()
    {
        Windows w;
        QStringList captions;
        for (QAction *action : w.mainWindow.menuBar()->actions()) {
            captions << action->text();
            for (QAction *item : action->menu()->actions())
                captions << item->text();
        }
        QCOMPARE(captions, (QStringList{"ファイル(&F)", "リストの読み込み(&O)", "リストの保存(&S)", "", "終了(&X)", "編集(&E)",
                                        "録音リストの編集(&L)", "", "シンセサイザーの音を録音(&S)",
                                        "録音デバイスから録音(&D)"}));
    }

    void cancelledDialogsChangeNothing()
    {
        REQUIRE_PRIVATE_SOUND_SERVER();   // choosing a MIDI file opens the sequencer
        QTemporaryDir dir;
        const QString midi = writeFixture(dir.filePath("a.mid"), singleNoteMidi(69, 0.3, 79));
        Windows w;
        ModalScript script;
        script.fileDialog("midiDialog", std::nullopt);
        QTest::mouseClick(w.go(), Qt::LeftButton);
        QVERIFY(script.done());
        script.fileDialog("midiDialog", midi).fileDialog("wavDialog", std::nullopt);
        QTest::keyClick(w.go(), Qt::Key_Space);
        QVERIFY(script.done());
        QVERIFY(w.go()->isEnabled());
        QCOMPARE(w.nokori(), QStringLiteral("停止中"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"a.mid"});
        QCOMPARE(w.mainWindow.engine().state(), RecordingEngine::State::Idle);
    }

    // A failure is shown in the program's own box; afterwards Start works.
    void failureDisplay()
    {
        QTemporaryDir dir;
        const QString text = writeFixture(dir.filePath("notes.mid"), "not a MIDI file");
        Windows w;
        QString caption, message;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        int buttons = 0;
        ModalScript script;
        script.fileDialog("midiDialog", text).messageBox([&](QMessageBox *box) {
            caption = box->windowTitle();
            message = box->text();
            icon = box->icon();
            buttons = int(box->buttons().size());
        });
        QTest::mouseClick(w.go(), Qt::LeftButton);
        QVERIFY(script.done());
        QCOMPARE(caption, QStringLiteral("sorvane"));
        QCOMPARE(icon, QMessageBox::Critical);
        QCOMPARE(buttons, 1);
        QVERIFY2(message.contains(text) && message.contains("Standard MIDI File ではありません"), qPrintable(message));
        QVERIFY(w.go()->isEnabled());
    }

    void dialogsRememberTheirLastName()
    {
        REQUIRE_PRIVATE_SOUND_SERVER();
        QTemporaryDir dir;
        const QString midi = writeFixture(dir.filePath("remember.mid"), singleNoteMidi(69, 0.3, 79));
        Windows w;
        QString shownSecondTime;
        ModalScript script;
        script.fileDialog("midiDialog", midi).fileDialog("wavDialog", std::nullopt);
        QTest::mouseClick(w.go(), Qt::LeftButton);
        script.modal("midiDialog", [&](QWidget *dialog) {
            shownSecondTime = dialog->findChild<QLineEdit *>("fileNameEdit")->text();
            static_cast<QDialog *>(dialog)->reject();
        });
        QTest::mouseClick(w.go(), Qt::LeftButton);
        QVERIFY(script.done());
        QCOMPARE(shownSecondTime, QStringLiteral("remember.mid"));
    }

    // Nothing of a closed file dialog stays on screen, however it was
    // closed; the name completion still works at the next opening.
    void closedDialogLeavesNothingOnScreen_data()
    {
        QTest::addColumn<bool>("save");
        QTest::addColumn<QString>("how");
        for (bool save : {false, true}) {
            for (const char *how : {"Enter in the completion list", "double click", "button"})
                QTest::addRow("%s, %s", save ? "save" : "open", how) << save << QString::fromLatin1(how);
        }
    }

    void closedDialogLeavesNothingOnScreen()
    {
        QFETCH(bool, save);
        QFETCH(QString, how);
        QTemporaryDir dir;
        for (const char *name : {"take-one.mid", "take-two.mid"})
            writeFixture(dir.filePath(name), "x");
        Windows w;
        FileDialog dialog(&w.mainWindow, save ? FileDialog::Mode::Save : FileDialog::Mode::Open,
                          QStringLiteral("midiファイル(*.mid)|*.mid"), QString(), QStringLiteral("probe"));
        ModalScript script;
        bool completionShown = false;
        auto typeForCompletion = [&](QFileDialog *fileDialog) {
            auto *edit = fileDialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            edit->setFocus();
            edit->clear();
            QTest::keyClicks(edit, dir.filePath("take-"));
            completionShown = QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }, 5000);
        };
        script.modal("probe", [&](QWidget *window) {
            auto *fileDialog = static_cast<QFileDialog *>(window);
            fileDialog->setDirectory(dir.path());
            if (how.startsWith("Enter")) {
                typeForCompletion(fileDialog);
                QTest::keyClick(QApplication::activePopupWidget() ? QApplication::activePopupWidget() : window,
                                Qt::Key_Return);
                return;
            }
            auto *view = fileDialog->findChild<QListView *>(QStringLiteral("listView"));
            QModelIndex item;
            const bool listed = QTest::qWaitFor([&] {
                const QModelIndexList found = view->model()->match(view->model()->index(0, 0, view->rootIndex()),
                                                                   Qt::DisplayRole, "take-one.mid", 1, Qt::MatchExactly);
                item = found.value(0);
                return item.isValid();
            }, 5000);
            QVERIFY(listed);
            view->scrollTo(item);
            const QPoint at = view->visualRect(item).center();
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
            if (how == "double click")
                QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
            else
                QTest::mouseClick(acceptButton(fileDialog), Qt::LeftButton);
        });
        if (save && !how.startsWith("Enter"))
            script.messageBox({}, QMessageBox::Yes);   // "take-one.mid" exists: replace it
        QVERIFY(dialog.execute());
        QVERIFY(script.done());
        if (how.startsWith("Enter")) {
            QVERIFY(completionShown);
            QCOMPARE(dialog.fileName(), QFile::encodeName(dir.filePath("take-")));
        } else {
            QCOMPARE(dialog.fileName(), QFile::encodeName(dir.filePath("take-one.mid")));
        }
        QTest::qWait(200);   // a directory listing that arrives late may not bring it back
        QCOMPARE(visibleWindows(), QStringList{"mainWindow"});
        QCOMPARE(QApplication::activePopupWidget(), nullptr);

        if (how.startsWith("Enter")) {
            ModalScript again;
            again.modal("probe", [&](QWidget *window) {
                typeForCompletion(static_cast<QFileDialog *>(window));
                QTest::keyClick(QApplication::activePopupWidget() ? QApplication::activePopupWidget() : window,
                                Qt::Key_Escape);
                static_cast<QDialog *>(window)->reject();
            });
            completionShown = false;
            QVERIFY(!dialog.execute());
            QVERIFY(completionShown);
            QCOMPARE(visibleWindows(), QStringList{"mainWindow"});
        }
    }

    // A dialog opens with the name and the file type of its last confirmed
    // use; a cancelled use changes neither.
    void cancelledDialogKeepsTheRememberedType()
    {
        QTemporaryDir dir;
        Windows w;
        FileDialog dialog(&w.mainWindow, FileDialog::Mode::Save,
                          QStringLiteral("テキストファイル(*.txt)|*.txt|全てのファイル(*.*)|*.*"), QStringLiteral("txt"),
                          QStringLiteral("probe"));
        QStringList shown;   // "type:name" at each opening
        auto act = [&](int typeKey, const QString &name, bool confirm) {
            return [&, typeKey, name, confirm](QWidget *window) {
                auto *combo = window->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
                auto *edit = window->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
                shown << QString::number(combo->currentIndex()) + ":" + edit->text();
                if (typeKey)
                    QTest::keyClick(combo, Qt::Key(typeKey));   // as the user chooses a type
                edit->setText(name);
                if (confirm)
                    QTest::keyClick(edit, Qt::Key_Return);
                else
                    static_cast<QDialog *>(window)->reject();
            };
        };
        ModalScript script;
        script.modal("probe", act(Qt::Key_Down, dir.filePath("first"), true));
        QVERIFY(dialog.execute());
        script.modal("probe", act(Qt::Key_Up, dir.filePath("second"), false));
        QVERIFY(!dialog.execute());
        script.modal("probe", act(0, QString(), false));
        QVERIFY(!dialog.execute());
        QCOMPARE(shown, (QStringList{"0:", "1:first.txt", "1:first.txt"}));
        QCOMPARE(dialog.fileName(), QFile::encodeName(dir.filePath("first.txt")));
    }

    // go is the window's only control that takes the focus: it has it back
    // when a take ends, unless another window has the keyboard then.
    void goHasTheFocusAgainAfterATake()
    {
        Windows w;
        QVERIFY(QTest::qWaitForWindowActive(&w.mainWindow));
        QTRY_VERIFY(w.go()->hasFocus());
        w.go()->setEnabled(false);   // as a take starts…
        w.go()->setEnabled(true);    // …and ends
        QVERIFY(w.go()->hasFocus());

        // A take that ends while the list window is open.
        w.go()->setEnabled(false);
        QWidget *focusInList = nullptr;
        bool listWasActive = false;
        ModalScript script;
        script.modal("listWindow", [&](QWidget *window) {
            listWasActive = QTest::qWaitFor([window] { return window->isActiveWindow(); }, 5000);
            w.go()->setEnabled(true);
            focusInList = QApplication::focusWidget();
            QTest::mouseClick(window->findChild<QPushButton *>("okButton"), Qt::LeftButton);
        });
        w.mainWindow.editListClicked();
        QVERIFY(script.done());
        QVERIFY(listWasActive);
        QCOMPARE(focusInList, w.listWindow.findChild<QWidget *>("okButton"));
        w.mainWindow.activateWindow();   // as the window manager does once the list window is gone
        QVERIFY(QTest::qWaitForWindowActive(&w.mainWindow));
        QTRY_VERIFY(w.go()->hasFocus());
    }

    // A real take: the dialogs, the devices, the private sound server.
    void recordsATake()
    {
        REQUIRE_PRIVATE_SOUND_SERVER();
        QTemporaryDir dir;
        const QString midi = writeFixture(dir.filePath("曲.mid"), singleNoteMidi(69, 1.5, 79));
        const QString wav = dir.filePath("テイク.wav");
        Windows w;
        LabelHistory nokori(w.child<QLabel>("statusLabel"));
        ModalScript script;
        script.fileDialog("midiDialog", midi).fileDialog("wavDialog", dir.filePath("テイク"));   // ".wav" is added
        QTest::mouseClick(w.go(), Qt::LeftButton);
        QVERIFY(script.done());
        QVERIFY(!w.go()->isEnabled());
        QCOMPARE(w.nokori(), QStringLiteral("録音中"));
        QTRY_VERIFY_WITH_TIMEOUT(w.go()->isEnabled(), 20000);
        QCOMPARE(nokori.texts, (QStringList{"停止中", "録音中", "終了"}));
        QVERIFY(QRegularExpression("^0:[1-9]$").match(w.child<QLabel>("elapsedLabel")->text()).hasMatch());

        const WavContents take = readWav(wav);
        QVERIFY2(take.valid, qPrintable(take.error));
        const int64_t first = firstSoundFrame(take);
        QVERIFY(first >= 0);
        QVERIFY(qAbs(dominantFrequency(take, first + 11025, 44100) - 440.0) < 3.0);
        QCOMPARE(silentRunsBetween(take, first, lastSoundFrame(take)), 0);
    }

    // Closing during a take ends at once; the file keeps a valid empty WAV.
    void closingDuringATake()
    {
        REQUIRE_PRIVATE_SOUND_SERVER();
        QTemporaryDir dir;
        const QString midi = writeFixture(dir.filePath("long.mid"), singleNoteMidi(69, 10.0, 79));
        const QString wav = dir.filePath("cut.wav");
        auto w = std::make_unique<Windows>();
        ModalScript script;
        script.fileDialog("midiDialog", midi).fileDialog("wavDialog", wav);
        QTest::mouseClick(w->go(), Qt::LeftButton);
        QVERIFY(script.done());
        // An idle test server may take up to two seconds to start playing.
        QTest::qWait(3000);
        QElapsedTimer closing;
        closing.start();
        w->mainWindow.findChild<QAction *>("exitAction")->trigger();
        QVERIFY(!w->mainWindow.isVisible());
        QVERIFY(w->mainWindow.testAttribute(Qt::WA_QuitOnClose));   // so the run ends
        w.reset();   // the windows go with their devices
        QVERIFY2(closing.elapsed() < 1000, qPrintable(QString::number(closing.elapsed())));
        // What was recorded up to the close is kept as a valid file.
        const WavContents take = readWav(wav);
        QVERIFY2(take.valid, qPrintable(take.error));
        QVERIFY2(take.seconds() > 0.5 && take.seconds() < 5.0, qPrintable(QString::number(take.seconds())));
        QVERIFY(firstSoundFrame(take) >= 0);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"cut.wav", "long.mid"}));
        QCOMPARE(soundServerStreamCount(), 0);   // no stream left on the server
    }
};

QTEST_MAIN(MainWindowTest)
#include "tst_mainwindow.moc"
