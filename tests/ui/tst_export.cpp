// ファイル › リストの保存: the list written through the save dialog.
#include "support/AppWindows.h"
#include "support/GuiHelpers.h"
#include "support/TinyDisk.h"
#include "core/UserError.h"
#include "recordlist/ListExport.h"

#include <QtTest>
#include <QtWidgets>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

using namespace sorvane;

namespace {

struct Rig : AppWindows
{
    // Opens the save dialog, so whatever should answer it must be scripted before this call.
    void exportList() { mainWindow.findChild<QAction *>("saveListAction")->trigger(); }
    QByteArray read(const QString &name) const
    {
        QFile file(path(name));
        // The marker keeps a missing file apart from an empty one; without it, the empty-list test
        // would also pass if the file had vanished.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
};

} // namespace

class ExportTest : public QObject
{
    Q_OBJECT

private slots:
    // The failure test expects this name as the title of the error box.
    void initTestCase() { QApplication::setApplicationName(QStringLiteral("sorvane")); }

    void writesTheListAsItWasWhenChosen()
    {
        Rig rig;
        const QByteArray japanese = QStringLiteral("/音楽/曲 一.mid").toUtf8();
        // The repeated entry shows that duplicates and order are kept, the Japanese one that
        // non-ASCII bytes and a space pass through unchanged.
        for (const QByteArray &entry : {QByteArray("/m/a.mid"), japanese, QByteArray("/m/a.mid")})
            rig.listWindow.list().append(entry);
        rig.script.modal("listFileDialog", [&](QWidget *dialog) {
            rig.listWindow.list().append("/m/added-while-open.mid");   // after the copy was made
            auto *edit = dialog->findChild<QLineEdit *>("fileNameEdit");
            edit->setText(rig.path("リスト"));   // ".txt" is added
            QTest::keyClick(edit, Qt::Key_Return);
        });
        rig.exportList();
        QVERIFY(rig.script.done());
        // Three lines, each ended by CR LF including the last; the entry added while the dialog
        // was open is not among them, though the list itself now counts four.
        QCOMPARE(rig.read("リスト.txt"), "/m/a.mid\r\n" + japanese + "\r\n/m/a.mid\r\n");
        QCOMPARE(rig.listWindow.list().count(), 4);
    }

    void emptyListGivesEmptyFileAndOverwriteReplaces()
    {
        Rig rig;
        // Longer than the new text, so any part of the old content left behind would be seen.
        writeFixture(rig.path("old.txt"), QByteArray(1000, 'x'));
        QString question;
        // Scripted in the order the boxes appear: the file dialog first, then its question about
        // replacing.
        rig.script.fileDialog("listFileDialog", rig.path("old.txt"))
            .messageBox([&](QMessageBox *box) { question = box->text(); }, QMessageBox::Yes);
        rig.exportList();
        QVERIFY(rig.script.done());
        QVERIFY(!question.isEmpty());   // the dialog asked before replacing
        QCOMPARE(rig.read("old.txt"), QByteArray());
    }

    void cancelTouchesNothing()
    {
        Rig rig;
        rig.listWindow.list().append("/m/a.mid");
        writeFixture(rig.path("keep.txt"), "kept");
        rig.script.fileDialog("listFileDialog", std::nullopt);
        rig.exportList();
        QVERIFY(rig.script.done());
        // Hidden files are listed too, so a temporary file left by a cancelled save would fail the
        // comparison.
        QCOMPARE(QDir(rig.dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"keep.txt"});
        QCOMPARE(rig.read("keep.txt"), QByteArray("kept"));
    }

    // Qt's own buffered writer hides a full disk behind a successful write
    // of a text that fits its buffer: the cases either side of that matter.
    void failuresAreShownAndKeepTheOldFile_data()
    {
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<int>("entries");
        QTest::addColumn<int>("entryBytes");
        QTest::addColumn<int>("bytesFree");   // -1: as the 64 kB disk has it
        QTest::addColumn<QString>("message");
        QTest::newRow("cannot be created") << true << 1000 << 200 << -1 << "ファイル %1 を作成できません";
        // Both placeholders are filled in one call: %1 is replaced by itself and so survives for
        // the path, which the test puts in later, while %2 takes the system's text for a full
        // disk.
        const QString full = QStringLiteral("ストリームへの書き込みエラー: ファイル %1 (%2)")
                                 .arg(QStringLiteral("%1"), QString::fromLocal8Bit(std::strerror(ENOSPC)));
        // 1000 entries of 200 bytes plus CR LF make 202000 bytes, well over the 64 kB disk.
        QTest::newRow("text larger than the disk") << false << 1000 << 200 << -1 << full;
        QTest::newRow("text larger than the buffer, one page free") << false << 1000 << 200 << 4096 << full;
        // 21 entries of 240 bytes plus CR LF make 5082 bytes: too much for the 4096 free, yet
        // small enough to sit wholly in the buffer, so the error shows only when the buffer is
        // flushed.
        QTest::newRow("text smaller than the buffer, one page free") << false << 21 << 240 << 4096 << full;
        QTest::newRow("text smaller than the buffer, disk full") << false << 21 << 240 << 0 << full;
    }

    void failuresAreShownAndKeepTheOldFile()
    {
        QFETCH(bool, readOnly);
        QFETCH(int, entries);
        QFETCH(int, entryBytes);
        QFETCH(int, bytesFree);
        QFETCH(QString, message);
        Rig rig;
        QDir().mkpath(rig.path("disk"));
        const QString target = rig.path("disk/list.txt");
        QByteArray old;
        for (int i = 0; i < 3; ++i)
            old += "/old/" + QByteArray::number(i) + ".mid\r\n";
        // The folder must exist before the mount, and the old file is written after it, as the
        // mount hides whatever the folder held before.
        TinyDisk disk(rig.path("disk"), 64, readOnly);
        if (!disk.mounted)
            QSKIP("mounting a tmpfs needs root");
        // A read-only disk cannot take the old file, so that row also has no question about
        // replacing and no old content to check.
        if (!readOnly)
            writeFixture(target, old);
        // Comes after the old file is written, so that file's space is not taken out of the bytes
        // left free.
        if (bytesFree >= 0)
            QVERIFY(fillDiskLeaving(rig.path("disk"), bytesFree));
        for (int i = 0; i < entries; ++i)
            rig.listWindow.list().append(QByteArray(entryBytes, 'p'));
        QString caption, shown;
        rig.script.fileDialog("listFileDialog", target);
        // This answer must be queued ahead of the error box, because the question comes first.
        if (!readOnly)
            rig.script.messageBox({}, QMessageBox::Yes);   // replace the old file?
        rig.script.messageBox([&](QMessageBox *box) {
            caption = box->windowTitle();
            shown = box->text();
        });
        rig.exportList();
        QVERIFY(QTest::qWaitFor([&] { return rig.script.done(); }, 5000));
        QCOMPARE(caption, QStringLiteral("sorvane"));
        // Fills the %1 that the data row left open with the real path.
        QCOMPARE(shown, message.arg(target));
        QCOMPARE(rig.listWindow.list().count(), entries);
        if (!readOnly) {
            // The old text must survive whole, and no partly written temporary file may stay
            // beside it.
            QCOMPARE(rig.read("disk/list.txt"), old);
            QCOMPARE(QDir(rig.path("disk")).entryList(QDir::Files | QDir::Hidden), QStringList{"list.txt"});
        }
    }

    // The new text takes the old file's place in one step; what a user set
    // on the old file stays.
    void replacingKeepsTheModeAndReplacesALink_data()
    {
        QTest::addColumn<QString>("existing");   // "", "file" or "link"
        QTest::newRow("new file") << "";
        QTest::newRow("existing file") << "file";
        QTest::newRow("link to a file") << "link";
    }

    void replacingKeepsTheModeAndReplacesALink()
    {
        QFETCH(QString, existing);
        QTemporaryDir dir;
        const QString target = dir.filePath("list.txt");
        const QString linked = dir.filePath("elsewhere.txt");
        // The process mask can only be read by setting it, so it is set to 0 and put back at once.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        // With a mask of 022, for example, a new file gets 0644.
        mode_t mode = 0666 & ~mask;   // as any new file
        if (existing == "file") {
            writeFixture(target, "old");
            // Differs from the usual 0644 of a new file, so a mode that was not carried over would
            // be noticed.
            mode = 0640;
            QCOMPARE(::chmod(QFile::encodeName(target).constData(), mode), 0);
        } else if (existing == "link") {
            writeFixture(linked, "old");
            QVERIFY(QFile::link(linked, target));
        }
        writeListText({"/m/a.mid"}, QFile::encodeName(target));

        QFile written(target);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), QByteArray("/m/a.mid\r\n"));
        struct stat status;
        // lstat looks at the name itself; stat would follow a link and report a regular file even
        // if the link were still there.
        QCOMPARE(::lstat(QFile::encodeName(target).constData(), &status), 0);
        QVERIFY(S_ISREG(status.st_mode));
        if (existing != "link")
            QCOMPARE(status.st_mode & 07777, mode);
        if (existing == "link") {
            QFile other(linked);
            QVERIFY(other.open(QIODevice::ReadOnly));
            QCOMPARE(other.readAll(), QByteArray("old"));   // the link went, not what it pointed to
        }
        const QStringList expected = existing == "link" ? QStringList{"elsewhere.txt", "list.txt"} : QStringList{"list.txt"};
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), expected);
    }

    // Only a file is replaced: a pipe (or a device) at the chosen name stays.
    void aPipeIsNotReplaced()
    {
        QTemporaryDir dir;
        const QByteArray pipe = QFile::encodeName(dir.filePath("pipe.txt"));
        QCOMPARE(::mkfifo(pipe.constData(), 0644), 0);
        QString message;
        try {
            // Nothing reads from this pipe, so an ordinary blocking open for writing would hang
            // here instead of failing.
            writeListText({"/m/a.mid"}, pipe);
        } catch (const UserError &error) {
            message = error.message();
        }
        // If nothing is thrown, the message is still empty and this comparison fails.
        QCOMPARE(message, QStringLiteral("ファイル %1 を作成できません").arg(QFile::decodeName(pipe)));
        struct stat status;
        QCOMPARE(::lstat(pipe.constData(), &status), 0);
        QVERIFY(S_ISFIFO(status.st_mode));
        // QDir lists a pipe only with the System filter; the single name also shows that no
        // temporary file was left.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
                 QStringList{"pipe.txt"});
    }
};

QTEST_MAIN(ExportTest)
#include "tst_export.moc"
