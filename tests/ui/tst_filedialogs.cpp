// The main window's file dialogs, driven as a user drives them: cancelled,
// closed in every way, and remembering the last name and type.
#include "support/AppWindows.h"
#include "support/GuiHelpers.h"
#include "support/MidiWriter.h"
#include "support/ModalScript.h"
#include "support/ScriptedTake.h"
#include "support/SoundServer.h"

#include <QtTest>
#include <QtWidgets>

using namespace sorvane;

namespace {

// The program's windows on screen, by object name (a nameless one by class).
QStringList visibleWindows()
{
    // Popups count as top-level widgets too, so a completion list, dialog or message box left open
    // appears here as an extra name. An exact comparison with {"mainWindow"} therefore catches any
    // of them.
    QStringList names;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible())
            names << (widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                                     : widget->objectName());
    }
    // Qt gives no useful order for its top-level widgets; sorting makes the result comparable with
    // a fixed list.
    names.sort();
    return names;
}

// Finds the confirming button by its role, not its caption, so one lookup serves both open and
// save dialogs. The dialog must have a child named "buttonBox", which is dereferenced unchecked;
// the result is null if no button has the accept role.
QPushButton *acceptButton(QFileDialog *dialog)
{
    auto *box = dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
    for (QAbstractButton *button : box->buttons()) {
        if (box->buttonRole(button) == QDialogButtonBox::AcceptRole)
            return qobject_cast<QPushButton *>(button);
    }
    return nullptr;
}

// How a take is started: a file dropped on the window, or 開始！！ with a list.
enum class Start { DroppedFile, Batch };

} // namespace

// The dialogs run modally: the click, drop or execute() that opens one does not return until it is
// closed. Each test therefore queues its answers in a ModalScript first, triggers the dialog next,
// and checks done() and the results afterwards. Values seen inside a dialog are carried out
// through locals captured by reference.
class FileDialogTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QApplication::setApplicationName(QStringLiteral("sorvane")); }

    // Cancels at each of the two questions in turn, first at the MIDI file and then at the WAV
    // name, and afterwards checks that the window is idle and the folder untouched.
    void cancelledDialogsChangeNothing()
    {
        REQUIRE_PRIVATE_SOUND_SERVER();   // choosing a MIDI file opens the sequencer
        QTemporaryDir dir;
        const QString midi = writeFixture(dir.filePath("a.mid"), singleNoteMidi(69, 0.3, 79));
        AppWindows w;
        ModalScript script;
        // std::nullopt stands for cancelling. No answer for "wavDialog" is queued, because a
        // cancelled MIDI choice must not lead on to it.
        script.fileDialog("midiDialog", std::nullopt);
        QTest::mouseClick(w.startButton(), Qt::LeftButton);
        QVERIFY(script.done());
        script.fileDialog("midiDialog", midi).fileDialog("wavDialog", std::nullopt);
        // The second round starts from the keyboard, so Space on the button is covered as well as
        // the mouse click.
        QTest::keyClick(w.startButton(), Qt::Key_Space);
        QVERIFY(script.done());
        QVERIFY(w.startButton()->isEnabled());
        QCOMPARE(w.statusText(), QStringLiteral("停止中"));
        // The MIDI file is still alone in the folder: the cancelled WAV question has not left an
        // empty or partial output file behind.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"a.mid"});
        QCOMPARE(w.mainWindow.recording().state(), WindowRecording::State::Idle);
    }

    // A failure is shown in the program's own box; afterwards Start works.
    void dialogsRememberTheirLastName()
    {
        REQUIRE_PRIVATE_SOUND_SERVER();
        QTemporaryDir dir;
        const QString midi = writeFixture(dir.filePath("remember.mid"), singleNoteMidi(69, 0.3, 79));
        AppWindows w;
        QString shownSecondTime;
        ModalScript script;
        // Confirming the MIDI dialog is enough for its name to be remembered; the cancelled WAV
        // dialog keeps a take from starting, so Start can be clicked again at once.
        script.fileDialog("midiDialog", midi).fileDialog("wavDialog", std::nullopt);
        QTest::mouseClick(w.startButton(), Qt::LeftButton);
        script.modal("midiDialog", [&](QWidget *dialog) {
            shownSecondTime = dialog->findChild<QLineEdit *>("fileNameEdit")->text();
            static_cast<QDialog *>(dialog)->reject();
        });
        QTest::mouseClick(w.startButton(), Qt::LeftButton);
        QVERIFY(script.done());
        // The first answer was a full path, but the field shows the bare file name.
        QCOMPARE(shownSecondTime, QStringLiteral("remember.mid"));
    }

    // Nothing of a closed file dialog stays on screen, however it was
    // closed; the name completion still works at the next opening.
    void closedDialogLeavesNothingOnScreen_data()
    {
        QTest::addColumn<bool>("save");
        QTest::addColumn<QString>("how");
        // Two modes times three ways of closing give six rows, tagged like "save, button". The
        // test branches on the text of "how" (the prefix "Enter", or exactly "double click"), so a
        // reworded entry here needs the same change there.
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
        // The content is no real MIDI data, which is enough because the files are only chosen, not
        // opened. Both names begin with "take-", so that prefix has something to complete.
        for (const char *name : {"take-one.mid", "take-two.mid"})
            writeFixture(dir.filePath(name), "x");
        AppWindows w;
        // One object serves both openings below; the second is there to show that closing the
        // first has not disabled its completion.
        FileDialog dialog(&w.mainWindow, save ? FileDialog::Mode::Save : FileDialog::Mode::Open,
                          QStringLiteral("midiファイル(*.mid)|*.mid"), QString(), QStringLiteral("probe"));
        ModalScript script;
        bool completionShown = false;
        // Types the common prefix as a full path and waits up to five seconds for the popup, since
        // the directory is listed in the background. The outcome goes into completionShown, to be
        // checked once the dialog has closed.
        auto typeForCompletion = [&](QFileDialog *fileDialog) {
            auto *edit = fileDialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            edit->setFocus();
            edit->clear();
            // Real key presses are needed: a line edit's completer reacts to user editing, not to
            // setText().
            QTest::keyClicks(edit, dir.filePath("take-"));
            completionShown = QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }, 5000);
        };
        script.modal("probe", [&](QWidget *window) {
            auto *fileDialog = static_cast<QFileDialog *>(window);
            fileDialog->setDirectory(dir.path());
            if (how.startsWith("Enter")) {
                typeForCompletion(fileDialog);
                // An open popup takes the keyboard, so the key goes there, and to the dialog
                // itself if no popup came up. Nothing in the list has been selected, so the typed
                // text is what gets confirmed: "take-", not one of the two files.
                QTest::keyClick(QApplication::activePopupWidget() ? QApplication::activePopupWidget() : window,
                                Qt::Key_Return);
                return;
            }
            auto *view = fileDialog->findChild<QListView *>(QStringLiteral("listView"));
            QModelIndex item;
            // The view fills as the listing arrives, so the search is repeated until the entry
            // exists. value(0) yields an invalid index for an empty result, which keeps the wait
            // going.
            const bool listed = QTest::qWaitFor([&] {
                const QModelIndexList found = view->model()->match(view->model()->index(0, 0, view->rootIndex()),
                                                                   Qt::DisplayRole, "take-one.mid", 1, Qt::MatchExactly);
                item = found.value(0);
                return item.isValid();
            }, 5000);
            QVERIFY(listed);
            // visualRect() is in viewport coordinates; scrolling first brings the entry inside the
            // area that can be clicked.
            view->scrollTo(item);
            const QPoint at = view->visualRect(item).center();
            // This click selects the entry. The double click or the accept button then confirms
            // it, as a user's hand would.
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
            if (how == "double click")
                QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
            else
                QTest::mouseClick(acceptButton(fileDialog), Qt::LeftButton);
        });
        // The Enter rows confirm "take-", which does not exist, so no question about replacing
        // comes up for them; open mode does not ask either.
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

        // Opens the same dialog again, lets the completion appear, then leaves by cancelling
        // instead of confirming.
        if (how.startsWith("Enter")) {
            ModalScript again;
            again.modal("probe", [&](QWidget *window) {
                typeForCompletion(static_cast<QFileDialog *>(window));
                // Escape closes the completion popup; the dialog under it still needs its own
                // reject().
                QTest::keyClick(QApplication::activePopupWidget() ? QApplication::activePopupWidget() : window,
                                Qt::Key_Escape);
                static_cast<QDialog *>(window)->reject();
            });
            // Cleared so that the first opening's success cannot stand in for the second.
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
        AppWindows w;
        // The filter string alternates captions and patterns, so the combo box has index 0 for
        // text files and index 1 for all files.
        FileDialog dialog(&w.mainWindow, FileDialog::Mode::Save,
                          QStringLiteral("テキストファイル(*.txt)|*.txt|全てのファイル(*.*)|*.*"), QStringLiteral("txt"),
                          QStringLiteral("probe"));
        QStringList shown;   // "type:name" at each opening
        // Builds one scripted visit to the dialog. The returned lambda runs after act() has
        // returned, so it copies the three parameters and holds only longer-lived locals such as
        // shown by reference.
        auto act = [&](int typeKey, const QString &name, bool confirm) {
            return [&, typeKey, name, confirm](QWidget *window) {
                auto *combo = window->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
                auto *edit = window->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
                // Noted before anything is touched, so each entry describes how the dialog opened,
                // not what this visit did to it.
                shown << QString::number(combo->currentIndex()) + ":" + edit->text();
                // A typeKey of 0 leaves the type alone.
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
        // The first visit opens as "0:", moves down to type 1 and confirms "first". The second
        // opens as "1:first.txt", moves up to type 0 and enters "second", but is cancelled. The
        // third must therefore show "1:first.txt" again.
        script.modal("probe", act(Qt::Key_Down, dir.filePath("first"), true));
        QVERIFY(dialog.execute());
        script.modal("probe", act(Qt::Key_Up, dir.filePath("second"), false));
        QVERIFY(!dialog.execute());
        script.modal("probe", act(0, QString(), false));
        QVERIFY(!dialog.execute());
        QCOMPARE(shown, (QStringList{"0:", "1:first.txt", "1:first.txt"}));
        // The name was typed without an extension and confirmed under the all-files type, yet it
        // ends in ".txt". The two cancelled visits have not altered it.
        QCOMPARE(dialog.fileName(), QFile::encodeName(dir.filePath("first.txt")));
    }

    // The save dialog opens where the user keeps the files: at first beside
    // the MIDI file (a batch's first entry), then in the folder saved in last.
    void saveDialogOpensBesideTheMusic_data()
    {
        // Both folder columns hold names relative to the test's temporary directory; an empty
        // savedBefore skips the earlier take.
        QTest::addColumn<Start>("start");
        QTest::addColumn<QString>("savedBefore");   // folder of an earlier take's file, or none
        QTest::addColumn<QString>("expected");
        QTest::newRow("first take: the MIDI file's folder") << Start::DroppedFile << QString() << "曲";
        QTest::newRow("first batch: its first entry's folder") << Start::Batch << QString() << "曲";
        QTest::newRow("after a take saved elsewhere: that folder") << Start::DroppedFile << "出力" << "出力";
        QTest::newRow("batch after a take saved elsewhere") << Start::Batch << "出力" << "出力";
    }

    void saveDialogOpensBesideTheMusic()
    {
        QFETCH(Start, start);
        QFETCH(QString, savedBefore);
        QFETCH(QString, expected);
        TakeScript takes;
        AppWindows w(takes.factory());
        QVERIFY(QDir(w.dir.path()) != QDir::current());
        for (const QString &folder : {QStringLiteral("曲"), QStringLiteral("出力"), QStringLiteral("other")})
            QDir(w.dir.path()).mkdir(folder);
        const QByteArray song = QFile::encodeName(writeFixture(w.path("曲/song.mid"), singleNoteMidi(60, 0.2)));
        // The earlier take plays from a third folder. If the dialog then opens in 出力, that can
        // only come from where the WAV was saved, not from either MIDI file's place.
        const QByteArray other = QFile::encodeName(writeFixture(w.path("other/x.mid"), singleNoteMidi(60, 0.2)));
        if (!savedBefore.isEmpty()) {
            w.script.fileDialog("wavDialog", w.path(savedBefore + "/first.wav"));
            w.mainWindow.midiFileDropped(other);
            QVERIFY(w.script.done());
            // The scripted take ends only when told to. The window must be ready again before the
            // next start, and that happens through the event loop, hence the waiting check.
            takes.finishTake();
            QTRY_VERIFY(w.startButton()->isEnabled());
        }
        QString shownFolder;
        w.script.modal("wavDialog", [&](QWidget *window) {
            shownFolder = static_cast<QFileDialog *>(window)->directory().absolutePath();
            // Cancelled once the folder is read, so no further take begins.
            static_cast<QDialog *>(window)->reject();
        });
        if (start == Start::Batch) {
            w.list.append(song);
            QTest::mouseClick(w.startButton(), Qt::LeftButton);
        } else {
            w.mainWindow.midiFileDropped(song);
        }
        QVERIFY(w.script.done());
        QCOMPARE(shownFolder, w.path(expected));
    }

    // The open dialogs list every MIDI file a take plays, in any case, under
    // the one type "midiファイル(*.mid)", and nothing else.
    void openDialogsListEveryMidiFile_data()
    {
        // Chooses the way in: false uses the main window's start button and "midiDialog", true the
        // list window's add button and "addDialog".
        QTest::addColumn<bool>("listWindow");
        QTest::newRow("開始！！") << false;
        QTest::newRow("追加") << true;
    }

    void openDialogsListEveryMidiFile()
    {
        QFETCH(bool, listWindow);
        AppWindows w;
        // Six names should be listed and three not. "mid" has no dot, so it shows that the
        // extension is matched and not just the ending of the name.
        for (const char *name : {"a.mid", "b.midi", "c.kar", "d.rmi", "E.MID", "f.Kar", "x.wav", "readme.txt", "mid"})
            writeFixture(w.path(name), "x");
        QStringList types;
        QStringList listed;
        w.script.modal(listWindow ? "addDialog" : "midiDialog", [&](QWidget *window) {
            auto *dialog = static_cast<QFileDialog *>(window);
            dialog->setDirectory(w.dir.path());
            auto *combo = dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
            for (int i = 0; i < combo->count(); ++i)
                types << combo->itemText(i);
            auto *view = dialog->findChild<QListView *>(QStringLiteral("listView"));
            // Reads the rows afresh at each call. Sorting without regard to case puts "E.MID"
            // between "d.rmi" and "f.Kar"; a case-sensitive sort would put it first.
            const auto names = [view] {
                QStringList found;
                for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row)
                    found << view->model()->index(row, 0, view->rootIndex()).data().toString();
                found.sort(Qt::CaseInsensitive);
                return found;
            };
            // Waiting for at least six, not exactly six, lets an unwanted extra entry through to
            // the final comparison, where it is reported by name.
            QVERIFY(QTest::qWaitFor([&] { return names().size() >= 6; }, 5000));
            QTest::qWait(50);   // a late part of the listing would show here
            listed = names();
            dialog->reject();
        });
        if (listWindow) {
            w.listWindow.show();
            QTest::mouseClick(w.listWindow.findChild<QPushButton *>("addButton"), Qt::LeftButton);
        } else {
            QTest::mouseClick(w.startButton(), Qt::LeftButton);
        }
        QVERIFY(w.script.done());
        QCOMPARE(types, QStringList{"midiファイル(*.mid)"});
        QCOMPARE(listed, (QStringList{"a.mid", "b.midi", "c.kar", "d.rmi", "E.MID", "f.Kar"}));
    }

    // A dialog opens with its last name selected: what the user types
    // replaces it.
    void typingReplacesTheRememberedName_data()
    {
        QTest::addColumn<FileDialog::Mode>("mode");
        QTest::newRow("open") << FileDialog::Mode::Open;
        QTest::newRow("open several") << FileDialog::Mode::OpenSeveral;
        QTest::newRow("save") << FileDialog::Mode::Save;
    }

    void typingReplacesTheRememberedName()
    {
        QFETCH(FileDialog::Mode, mode);
        AppWindows w;
        const QString first = w.path("first.mid");   // not there: no question of replacing it
        FileDialog dialog(&w.mainWindow, mode, midiOpenFilters(), QString(), QStringLiteral("probe"));
        w.script.fileDialog("probe", first);
        // The file does not exist, yet confirming it must succeed in the two open modes as well as
        // in save mode.
        QVERIFY(dialog.execute());
        QString shown;
        QString selected;
        QString typed;
        w.script.modal("probe", [&](QWidget *window) {
            auto *edit = window->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            // The text and its selection are read before typing, because the first key press
            // changes both.
            shown = edit->text();
            selected = edit->selectedText();
            // With the whole name selected, the keys replace it. With no selection and the cursor
            // at the end, the field would read "first.midsecond.mid".
            QTest::keyClicks(edit, "second.mid");
            typed = edit->text();
            static_cast<QDialog *>(window)->reject();
        });
        QVERIFY(!dialog.execute());
        QVERIFY(w.script.done());
        QCOMPARE(shown, QStringLiteral("first.mid"));
        // The selection must span the entire name, extension included.
        QCOMPARE(selected, shown);
        QCOMPARE(typed, QStringLiteral("second.mid"));
    }
};

// Supplies main() with a QApplication and runs the slots. The .moc include after it is needed
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(FileDialogTest)
#include "tst_filedialogs.moc"
