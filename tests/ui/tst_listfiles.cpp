// Files coming in as desktop programs take them: dropped on the list window
// or on the main window, several at once through 追加, and a saved list read
// back through ファイル › リストの読み込み.
#include "core/UserError.h"
#include "midi/Music.h"
#include "support/AppWindows.h"
#include "support/GuiHelpers.h"
#include "support/MidiWriter.h"
#include "support/ScriptedTake.h"
#include "support/SoundServer.h"

#include <QtTest>
#include <QtWidgets>
#include <unistd.h>

using namespace sorvane;

namespace {

// Decodes with the same rules Rig::bytes encodes with, so a name made by the rig makes the round
// trip through the URL and compares equal to the list's entry.
QUrl urlOf(const QByteArray &path)
{
    return QUrl::fromLocalFile(QFile::decodeName(path));
}

// Sends a drag's enter and drop as the window system does; true when the
// window took the drag.
bool drop(QWidget *target, const QList<QUrl> &urls)
{
    // Both events hold only a pointer to this data. It can live on the stack because sendEvent
    // delivers synchronously and returns before the function does.
    QMimeData data;
    data.setUrls(urls);
    const QPoint inside(target->width() / 2, target->height() / 2);
    QDragEnterEvent enter(inside, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(target, &enter);
    // A window that refuses the enter never sees the drop, so false here can mean a refusal at
    // either step. A case that wants to reach the drop handler regardless has to send the drop
    // event itself, as dropOnTheMainWindowStartsATake does.
    if (!enter.isAccepted())
        return false;
    // Qt builds drop events in the ignored state, so isAccepted() afterwards is true only if a
    // handler took the event.
    QDropEvent dropped(inside, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(target, &dropped);
    return dropped.isAccepted();
}

// Adds names relative to the rig's folder to the application's windows. Built with takes.factory()
// it runs scripted takes, whose log the tests read; the device test at the end builds it without
// one.
struct Rig : AppWindows
{
    using AppWindows::AppWindows;

    // Gives the form in which the list stores a path: the file system's bytes. It creates nothing,
    // so it also serves for names that are meant to be missing.
    QByteArray bytes(const QString &name) const { return QFile::encodeName(path(name)); }
    // Returns the bytes path of the file it wrote, ready to be dropped or compared with the
    // entries. The default content is a real short MIDI file, so tests that only need a name can
    // leave it out.
    QByteArray file(const QString &name, const QByteArray &content = singleNoteMidi(60, 0.2))
    {
        // Makes all parent folders of names such as songs/sub/deep/d.midi and succeeds when they
        // already exist, so the fixtures can be written in any order.
        QDir().mkpath(QFileInfo(path(name)).path());
        writeFixture(path(name), content);
        return bytes(name);
    }
    QList<QByteArray> entries() const { return list.entries(); }
    // Does not return until the dialogs it opens are dealt with, so their answers must be queued
    // in the script before this call.
    void loadList() { mainWindow.findChild<QAction *>("loadListAction")->trigger(); }
};

// Returns a null string when the action does not throw, so callers have to check that the result
// is not empty before using it as an expected message. Exceptions other than UserError pass
// through.
QString messageOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const UserError &error) {
        return error.message();
    }
    return QString();
}

} // namespace

class ListFilesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QApplication::setApplicationName(QStringLiteral("sorvane")); }

    // Dropped names relative to the rig's folder, in the drag's order; added
    // after what the list holds.
    void dropOnTheListWindow_data()
    {
        QTest::addColumn<QStringList>("dropped");
        QTest::addColumn<QStringList>("added");
        QTest::newRow("two files, in the drag's order")
            << QStringList{"曲.mid", "loose.mid"} << QStringList{"曲.mid", "loose.mid"};
        // The extension counts only for files found inside a folder. A file named in the drag
        // itself is added whatever it is called.
        QTest::newRow("a file that is not MIDI is taken as it is")
            << QStringList{"songs/readme.txt"} << QStringList{"songs/readme.txt"};
        // Files and subfolders are sorted together, which puts the content of sub between b.mid
        // and z.rmi. The extension matches in either case, as A.MID shows, while readme.txt and
        // the e.wav in songs/sub/deep are left out.
        QTest::newRow("folder: its MIDI files by name, subfolders depth first")
            << QStringList{"songs"}
            << QStringList{"songs/A.MID", "songs/b.mid", "songs/sub/c.kar", "songs/sub/deep/d.midi", "songs/z.rmi"};
        QTest::newRow("file and folder")
            << QStringList{"loose.mid", "songs/sub"} << QStringList{"loose.mid", "songs/sub/c.kar", "songs/sub/deep/d.midi"};
        // The drop is still accepted although it adds nothing: the folder holds only notes.txt,
        // and the list stays at its one earlier entry.
        QTest::newRow("folder without MIDI files") << QStringList{"empty"} << QStringList{};
    }

    void dropOnTheListWindow()
    {
        QFETCH(QStringList, dropped);
        QFETCH(QStringList, added);
        TakeScript takes;
        Rig rig(takes.factory());
        // The files are created in an order unlike the expected one, b.mid before A.MID for
        // instance, so a correct result has to come from sorting and not from the order of
        // creation.
        for (const char *name : {"loose.mid", "曲.mid", "songs/b.mid", "songs/A.MID", "songs/z.rmi", "songs/sub/c.kar",
                                 "songs/sub/deep/d.midi", "songs/sub/deep/e.wav", "songs/readme.txt", "empty/notes.txt"})
            rig.file(QString::fromUtf8(name));
        rig.listWindow.show();
        rig.list.append("/m/before.mid");
        QList<QUrl> urls;
        for (const QString &name : dropped)
            urls << urlOf(rig.bytes(name));
        QVERIFY(drop(&rig.listWindow, urls));
        QList<QByteArray> expected{"/m/before.mid"};
        for (const QString &name : added)
            expected << rig.bytes(name);
        // Compared with retries, because entries may arrive after the drop event has returned.
        QTRY_COMPARE(rig.entries(), expected);
        QVERIFY(rig.script.done());   // nothing was asked
    }

    void dropOfNoLocalFileIsRefused()
    {
        TakeScript takes;
        Rig rig(takes.factory());
        rig.listWindow.show();
        // The drag does carry a URL, only not one of a local file, so having URLs at all is not
        // enough for either window to take it.
        QVERIFY(!drop(&rig.listWindow, {QUrl("https://example.org/a.mid")}));
        QVERIFY(!drop(&rig.mainWindow, {QUrl("https://example.org/a.mid")}));
        // Lets the event loop run for a moment, so that an entry or a take started late would show
        // up in the two checks below.
        QTest::qWait(50);
        QCOMPARE(rig.list.count(), 0);
        QVERIFY(takes.log.isEmpty());
    }

    // Names that are not UTF-8 reach the list as the file system's bytes.
    void dropKeepsTheFileSystemsBytes()
    {
        TakeScript takes;
        Rig rig(takes.factory());
        QVERIFY(QDir().mkdir(rig.path("f")));
        // The single byte E9 followed by a dot is not valid UTF-8. Decoding it to a QString and
        // encoding it again could change the name, so the path is put together from bytes.
        const QByteArray latin1Name = rig.bytes("f") + "/caf\xe9.mid";
        // Created through the C library for the same reason: it takes the bytes as they are, where
        // QFile would want a QString.
        std::fclose(std::fopen(latin1Name.constData(), "wb"));
        // Declared after the rig, so it runs before the rig is destroyed and the file is gone,
        // removed by its exact bytes, when the folder is cleaned up.
        const auto removeIt = qScopeGuard([&] { ::unlink(latin1Name.constData()); });
        rig.listWindow.show();
        // The folder is dropped and not the file. The URL is then plain text, and the odd byte can
        // only come from reading the folder's content.
        QVERIFY(drop(&rig.listWindow, {urlOf(rig.bytes("f"))}));
        QTRY_COMPARE(rig.entries(), QList<QByteArray>{latin1Name});
    }

    // Several names at once, in the dialog's order; a typed name of a file
    // that is not there is taken as the one-file dialog takes it.
    void severalFilesThroughAdd()
    {
        TakeScript takes;
        Rig rig(takes.factory());
        // Written and typed as b, a, 曲, which is not alphabetical, so that an added sorting step
        // would be noticed.
        const QByteArray b = rig.file("b.mid"), a = rig.file("a.mid"), japanese = rig.file("曲.mid");
        const QByteArray missing = rig.bytes("まだない.mid");
        rig.listWindow.show();
        // Builds what Qt's file dialog reads as several names in its one name field: each in
        // double quotes, separated by spaces.
        auto quoted = [](const QList<QByteArray> &paths) {
            QStringList names;
            for (const QByteArray &path : paths)
                names << QLatin1Char('"') + QFile::decodeName(path) + QLatin1Char('"');
            return names.join(QLatin1Char(' '));
        };
        rig.script.fileDialog("addDialog", quoted({b, a, japanese}));
        QTest::mouseClick(rig.listWindow.findChild<QPushButton *>("addButton"), Qt::LeftButton);
        QVERIFY(rig.script.done());
        QCOMPARE(rig.entries(), (QList<QByteArray>{b, a, japanese}));

        // The second round names a once more. Duplicates are kept, so the list ends with five
        // entries, the second and the last being the same file.
        rig.script.fileDialog("addDialog", quoted({missing, a}));
        QTest::mouseClick(rig.listWindow.findChild<QPushButton *>("addButton"), Qt::LeftButton);
        QVERIFY(rig.script.done());
        QCOMPARE(rig.entries(), (QList<QByteArray>{b, a, japanese, missing, a}));
    }

    // Files chosen in the dialog's own view with Ctrl held.
    void severalFilesPickedInTheDialog()
    {
        TakeScript takes;
        Rig rig(takes.factory());
        const QByteArray a = rig.file("a.mid"), b = rig.file("b.mid"), c = rig.file("c.mid");
        rig.listWindow.show();
        rig.script.modal("addDialog", [&](QWidget *widget) {
            auto *dialog = static_cast<QFileDialog *>(widget);
            dialog->setDirectory(rig.dir.path());
            // listView and buttonBox are the object names inside Qt's own file dialog. A native
            // dialog has no such children, so this test depends on the Qt one being used.
            auto *view = dialog->findChild<QListView *>("listView");
            auto *model = qobject_cast<QFileSystemModel *>(view->model());
            QModelIndex first, third;
            // The file system model reads the folder in the background and the view lays out later
            // still. The indexes are therefore fetched again on each retry until c.mid has a
            // rectangle to click.
            QTRY_VERIFY((first = model->index(rig.path("a.mid"))).isValid()
                        && (third = model->index(rig.path("c.mid"))).isValid()
                        && view->visualRect(third).isValid());
            // The plain click selects c.mid alone and the Ctrl click adds a.mid. The file between
            // them, b.mid, must stay out, which tells this apart from a range selection.
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(third).center());
            QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier, view->visualRect(first).center());
            auto *box = dialog->findChild<QDialogButtonBox *>("buttonBox");
            box->button(QDialogButtonBox::Open)->click();
        });
        QTest::mouseClick(rig.listWindow.findChild<QPushButton *>("addButton"), Qt::LeftButton);
        QVERIFY(rig.script.done());
        // Only the number and the members are checked, since the order in which the dialog reports
        // a selection is not the point here.
        QCOMPARE(rig.entries().size(), 2);
        QVERIFY(rig.entries().contains(a) && rig.entries().contains(c) && !rig.entries().contains(b));
    }

    void theMenuItemAndItsHint()
    {
        TakeScript takes;
        Rig rig(takes.factory());
        // The Alt+F below works as a menu shortcut only in the active window, so wait for that
        // first.
        QVERIFY(QTest::qWaitForWindowActive(&rig.mainWindow));
        QStringList captions;
        for (QAction *item : rig.mainWindow.findChild<QMenu *>("fileMenu")->actions())
            captions << item->text();
        // Only the first two items are pinned; later ones can change without touching this test.
        // The ampersand marks the access key and is part of the text.
        QCOMPARE(captions.mid(0, 2), (QStringList{"リストの読み込み(&O)", "リストの保存(&S)"}));
        QMenu *popup = rig.mainWindow.findChild<QMenu *>("fileMenu");
        QTest::keyClick(&rig.mainWindow, Qt::Key_F, Qt::AltModifier);
        QTRY_VERIFY(popup->isVisible());
        QAction *item = rig.mainWindow.findChild<QAction *>("loadListAction");
        // Two moves one pixel apart, so that the pointer really changes position over the item,
        // even if it already rested there, and the item becomes the active one.
        QTest::mouseMove(popup, popup->actionGeometry(item).center() + QPoint(0, 1));
        QTest::mouseMove(popup, popup->actionGeometry(item).center());
        auto *statusBar = rig.mainWindow.findChild<QStatusBar *>("statusBar");
        QTRY_COMPARE(statusBar->currentMessage(), QStringLiteral("録音リストを読み込みます"));
        QTest::keyClick(popup, Qt::Key_Escape);
        QTRY_COMPARE(statusBar->currentMessage(), QString());
    }

    void readingBackAList_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QList<QByteArray>>("entries");
        const QByteArray japanese = QStringLiteral("/音楽/曲 一.mid").toUtf8();
        // E9 82 begins a three-byte UTF-8 sequence that the dot then breaks off, so the name
        // survives only if the reader keeps bytes.
        const QByteArray notUtf8("/m/caf\xe9\x82.mid");
        QTest::newRow("CR LF, Japanese") << "/m/a.mid\r\n" + japanese + "\r\n" << QList<QByteArray>{"/m/a.mid", japanese};
        // The blank line gives no entry, and the last line counts although nothing ends it: three
        // lines of text, two entries.
        QTest::newRow("LF, not UTF-8, last line without an end")
            << "/m/a.mid\n\n" + notUtf8 << QList<QByteArray>{"/m/a.mid", notUtf8};
        QTest::newRow("empty list") << QByteArray() << QList<QByteArray>{};
    }

    // The entries are replaced; names of files that are not there are kept.
    void readingBackAList()
    {
        QFETCH(QByteArray, text);
        QFETCH(QList<QByteArray>, entries);
        TakeScript takes;
        Rig rig(takes.factory());
        // Has to disappear in each row, including the one where an empty file gives an empty list.
        rig.list.append("/m/old.mid");
        rig.file("リスト.txt", text);
        rig.script.fileDialog("listOpenDialog", rig.path("リスト.txt"));
        rig.loadList();
        QVERIFY(rig.script.done());
        QCOMPARE(rig.entries(), entries);
        // The window's view has to follow the replaced list too, not only the list object.
        QCOMPARE(rig.listWindow.findChild<QListView *>("entryList")->model()->rowCount(), entries.size());
    }

    // What the export wrote comes back unchanged through the two menu items.
    void exportAndReadBack()
    {
        TakeScript takes;
        Rig rig(takes.factory());
        // The bytes FF and FE occur in no UTF-8 text, so this entry would be damaged by any
        // conversion to text on the way out or in.
        const QList<QByteArray> saved{"/m/a.mid", QByteArray("/m/\xff\xfe.mid"), QStringLiteral("/曲.kar").toUtf8()};
        for (const QByteArray &entry : saved)
            rig.list.append(entry);
        rig.script.fileDialog("listFileDialog", rig.path("saved.txt"));
        rig.mainWindow.findChild<QAction *>("saveListAction")->trigger();
        // Emptied between the two steps, so what is compared at the end can only come from the
        // file.
        rig.list.clear();
        rig.script.fileDialog("listOpenDialog", rig.path("saved.txt"));
        rig.loadList();
        QVERIFY(rig.script.done());
        QCOMPARE(rig.entries(), saved);
    }

    void aListThatCannotBeReadChangesNothing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        // %1 stands for the whole path of the chosen file and is filled in by the test, as the
        // folder differs from run to run.
        QTest::newRow("missing") << "ない.txt" << "ファイル %1 が見つかりません";
        QTest::newRow("binary") << "binary.txt" << "ファイル %1 は録音リストとして読み込めません: NUL 文字を含んでいます";
    }

    void aListThatCannotBeReadChangesNothing()
    {
        QFETCH(QString, name);
        QFETCH(QString, message);
        TakeScript takes;
        Rig rig(takes.factory());
        rig.list.append("/m/kept.mid");
        // The length is given because the text holds a NUL: 8 bytes, the NUL and 8 more make 17.
        // Without it the array would end after /m/a.mid and be a valid list.
        rig.file("binary.txt", QByteArray("/m/a.mid\0/m/b.mid", 17));
        QString shown;
        rig.script.fileDialog("listOpenDialog", rig.path(name)).messageBox([&](QMessageBox *box) {
            shown = box->text();
        });
        rig.loadList();
        QVERIFY(rig.script.done());
        QCOMPARE(shown, message.arg(rig.path(name)));
        QCOMPARE(rig.entries(), QList<QByteArray>{"/m/kept.mid"});
    }

    // A MIDI file dropped on the main window is recorded alone, the list
    // notwithstanding; only the WAV name is asked.
    void dropOnTheMainWindowStartsATake()
    {
        TakeScript takes;
        Rig rig(takes.factory());
        rig.list.append("/m/listed.mid");
        const QByteArray midi = rig.file("曲.mid");
        rig.script.fileDialog("wavDialog", rig.path("out.wav"));
        QVERIFY(drop(&rig.mainWindow, {urlOf(midi)}));
        QTRY_VERIFY(rig.script.done());
        // Each line of the scripted log names the MIDI file and the WAV file of a take, so one
        // line also shows that /m/listed.mid was not started.
        QTRY_COMPARE(takes.log, QStringList{"start 曲.mid > out.wav"});
        QVERIFY(takes.current);
        QCOMPARE(takes.current->request().music.path, midi);
        QVERIFY(!rig.startButton()->isEnabled());

        // While it runs a drop is not taken and asks nothing.
        const QByteArray other = rig.file("other.mid");
        QVERIFY(!drop(&rig.mainWindow, {urlOf(other)}));
        QMimeData data;
        data.setUrls({urlOf(other)});
        // Skips the enter that was just refused, so the drop handler has to notice the running
        // take by itself.
        QDropEvent dropped(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(&rig.mainWindow, &dropped);   // a drop without its enter
        QTest::qWait(100);
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        QCOMPARE(takes.log, QStringList{"start 曲.mid > out.wav"});

        // Ends the scripted take. The start button coming back marks the point from which drops
        // are taken again.
        takes.finishTake();
        QTRY_VERIFY(rig.startButton()->isEnabled());
        rig.script.fileDialog("wavDialog", std::nullopt);   // cancelled: no take
        QVERIFY(drop(&rig.mainWindow, {urlOf(other)}));
        QTRY_VERIFY(rig.script.done());
        QTest::qWait(50);
        // The cancelled dialog leaves no start line for other.mid; the end line belongs to the
        // first take.
        QCOMPARE(takes.log, (QStringList{"start 曲.mid > out.wav", "end 曲.mid > out.wav"}));
        QCOMPARE(rig.entries(), QList<QByteArray>{"/m/listed.mid"});
    }

    // What is not a MIDI file gets the open path's own message, and no dialog.
    void dropOfWhatIsNotMidiIsRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("text file") << "notes.txt" << QByteArray("hello");
        QTest::newRow("no extension, not MIDI") << "song" << QByteArray("hello");
        // The header breaks off after two of the four bytes of its length field. The 6 is needed
        // because the text contains NULs.
        QTest::newRow("broken MIDI") << "broken.mid" << QByteArray("MThd\0\0", 6);
        QTest::newRow("folder") << "folder" << QByteArray();
    }

    void dropOfWhatIsNotMidiIsRefused()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        TakeScript takes;
        Rig rig(takes.factory());
        QByteArray path = rig.bytes(name);
        if (name == "folder")
            QVERIFY(QDir().mkdir(rig.path(name)));
        else
            rig.file(name, content);
        // The expected text comes from openMusic itself, so the test holds the drop to the same
        // message without repeating its wording.
        const QString expected = messageOf([&] { openMusic(path); });
        // An empty text would mean that openMusic accepted the file, and the comparison below
        // would prove nothing.
        QVERIFY(!expected.isEmpty());
        QString shown;
        rig.script.messageBox([&](QMessageBox *box) { shown = box->text(); });
        // The drag itself is accepted even for these files. The refusal comes afterwards, as a
        // message box.
        QVERIFY(drop(&rig.mainWindow, {urlOf(path)}));
        QTRY_VERIFY(rig.script.done());
        QCOMPARE(shown, expected);
        QVERIFY(takes.log.isEmpty());
        QVERIFY(rig.startButton()->isEnabled());
    }

    // The dropped file is recorded through the devices.
    void dropRecordsThroughTheDevices()
    {
        REQUIRE_PRIVATE_SOUND_SERVER();
        Rig rig;
        const QByteArray midi = rig.file("a.mid", singleNoteMidi(69, 1.0, 79));
        rig.script.fileDialog("wavDialog", rig.path("x.wav"));
        QVERIFY(drop(&rig.mainWindow, {urlOf(midi)}));
        QTRY_VERIFY(rig.script.done());
        // The start button is enabled again when the recording has ended, so it serves as the
        // signal here, with time for a take that really plays.
        QTRY_VERIFY_WITH_TIMEOUT(rig.startButton()->isEnabled(), 20000);
        QCOMPARE(rig.statusText(), QStringLiteral("終了"));
        QVERIFY(QFileInfo(rig.path("x.wav")).size() > 58 + 44100);   // more than a quarter second of sound
    }
};

QTEST_MAIN(ListFilesTest)
#include "tst_listfiles.moc"
