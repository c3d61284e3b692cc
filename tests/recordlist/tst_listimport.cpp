// Entries that come in other than one by one: a list read back from its
// text, and the MIDI files of a dropped folder.
#include "core/UserError.h"
#include "recordlist/ListExport.h"
#include "recordlist/ListImport.h"

#include <QtTest>
#include <sys/stat.h>
#include <unistd.h>

using namespace sorvane;

namespace {

// A path under dir from a name given as bytes (so that names that are not
// UTF-8 can be made).
QByteArray under(const QTemporaryDir &dir, const QByteArray &name)
{
    return QFile::encodeName(dir.path()) + '/' + name;
}

void writeBytes(const QByteArray &path, const QByteArray &bytes)
{
    FILE *file = std::fopen(path.constData(), "wb");
    QVERIFY(file);
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), file);
    std::fclose(file);
}

QList<QByteArray> relativeTo(const QTemporaryDir &dir, const QList<QByteArray> &paths)
{
    QList<QByteArray> out;
    for (const QByteArray &path : paths)
        out << path.mid(QFile::encodeName(dir.path()).size() + 1);
    return out;
}

} // namespace

// Each test works in a temporary directory of its own, so no test depends on files or permissions
// left by another.
class ListImportTest : public QObject
{
    Q_OBJECT

private slots:
    void readsTheListText_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QList<QByteArray>>("entries");
        const QByteArray latin1Name("/m/caf\xe9.mid");   // not UTF-8
        const QByteArray japanese = QStringLiteral("/音楽/曲 一.mid").toUtf8();
        QTest::newRow("CR LF") << QByteArray("/m/a.mid\r\n/m/b.mid\r\n") << QList<QByteArray>{"/m/a.mid", "/m/b.mid"};
        QTest::newRow("LF") << QByteArray("/m/a.mid\n/m/b.mid\n") << QList<QByteArray>{"/m/a.mid", "/m/b.mid"};
        QTest::newRow("no end of line at the end")
            << QByteArray("/m/a.mid\r\n/m/b.mid") << QList<QByteArray>{"/m/a.mid", "/m/b.mid"};
        // Six line ends, four of them closing an empty line: neither a lone LF nor a CR LF with
        // nothing before it makes an entry, so two entries remain.
        QTest::newRow("mixed ends, empty lines skipped")
            << QByteArray("\r\n/m/a.mid\n\n\r\n/m/b.mid\r\n\n") << QList<QByteArray>{"/m/a.mid", "/m/b.mid"};
        // Only a CR directly before the LF belongs to the line end. The first line loses its CR
        // but keeps the space before it; the CR in the middle of the second name stays.
        QTest::newRow("spaces and a CR inside a line kept")
            << QByteArray(" /m/a .mid \r\n/m/b\r.mid\n") << QList<QByteArray>{" /m/a .mid ", "/m/b\r.mid"};
        QTest::newRow("bytes that are not UTF-8") << latin1Name + "\r\n" << QList<QByteArray>{latin1Name};
        QTest::newRow("Japanese, duplicates kept")
            << japanese + "\n" + japanese << QList<QByteArray>{japanese, japanese};
        QTest::newRow("empty file") << QByteArray() << QList<QByteArray>{};
        QTest::newRow("only empty lines") << QByteArray("\r\n\n\r\n") << QList<QByteArray>{};
    }

    void readsTheListText()
    {
        QFETCH(QByteArray, text);
        QFETCH(QList<QByteArray>, entries);
        QTemporaryDir dir;
        writeBytes(under(dir, "list.txt"), text);
        QCOMPARE(readListText(under(dir, "list.txt")), entries);
    }

    // What the export writes comes back as it was.
    void readsBackWhatTheExportWrote()
    {
        QTemporaryDir dir;
        // The second name is not valid UTF-8, so a detour through QString on either side would
        // change it. The last one checks that a relative path is not made absolute.
        const QList<QByteArray> entries{"/m/a.mid", QByteArray("/m/\x82\xa0\xff.mid"),
                                        QStringLiteral("/音楽/曲.kar").toUtf8(), "relative/b.mid"};
        writeListText(entries, under(dir, "list.txt"));
        QCOMPARE(readListText(under(dir, "list.txt")), entries);
    }

    void failuresNameTheFileAndTheCause_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing") << QByteArray("missing.txt") << "ファイル %1 が見つかりません";
        QTest::newRow("a folder") << QByteArray("folder") << "ファイル %1 を読み込めません (%2)";
        QTest::newRow("not readable") << QByteArray("locked.txt") << "ファイル %1 を読み込めません (%2)";
        QTest::newRow("NUL byte") << QByteArray("binary.txt") << "ファイル %1 は録音リストとして読み込めません: NUL 文字を含んでいます";
        QTest::newRow("FIFO") << QByteArray("fifo.txt") << "ファイル %1 は録音リストとして読み込めません: 通常のファイルではありません";
    }

    void failuresNameTheFileAndTheCause()
    {
        QFETCH(QByteArray, name);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QByteArray path = under(dir, name);
        // Set only where the message has a %2 for the system's error text, and 0 otherwise.
        // missing.txt has no branch below, since its case is that nothing exists at the path.
        int error = 0;
        if (name == "folder") {
            QVERIFY(QDir().mkdir(QFile::decodeName(path)));
            error = EISDIR;
        } else if (name == "locked.txt") {
            if (::geteuid() == 0)
                QSKIP("root reads any file");
            writeBytes(path, "/m/a.mid\n");
            QVERIFY(::chmod(path.constData(), 0) == 0);
            error = EACCES;
        } else if (name == "binary.txt") {
            // The count is given because the conversion from a plain literal would stop at the
            // NUL: 8 bytes of path, the NUL, 11 bytes of text and the LF make 21.
            writeBytes(path, QByteArray("/m/a.mid\0/etc/passwd\n", 21));
        } else if (name == "fifo.txt") {
            // Nothing opens this FIFO for writing, so a reader that opened it in the ordinary
            // blocking way would hang here instead of failing.
            QVERIFY(::mkfifo(path.constData(), 0600) == 0);
        }
        try {
            readListText(path);
            QFAIL("no failure");
        } catch (const UserError &failure) {
            // Both texts go in with one arg() call, so a percent sign in the path cannot be taken
            // for the place of the error text.
            QCOMPARE(failure.message(),
                     error ? message.arg(QFile::decodeName(path), QString::fromLocal8Bit(std::strerror(error)))
                           : message.arg(QFile::decodeName(path)));
        }
    }

    // Names in order whatever their case, a subfolder's files in its place,
    // other files left out.
    void collectsTheMidiFilesOfAFolder()
    {
        QTemporaryDir dir;
        for (const char *folder : {"top", "top/B sub", "top/a sub", "top/a sub/deeper", "top/empty"})
            QVERIFY(QDir().mkdir(QFile::decodeName(under(dir, folder))));
        // top/mid has no dot and x.mid.bak ends in something else, so both are left out along with
        // the .txt and .wav files. The extensions that count do so in either case.
        for (const char *file : {"top/c.MID", "top/A.mid", "top/b.Midi", "top/notes.txt", "top/mid", "top/x.mid.bak",
                                 "top/B sub/z.kar", "top/B sub/y.RMI", "top/a sub/k.mid", "top/a sub/deeper/j.mid",
                                 "top/a sub/l.wav"})
            writeBytes(under(dir, file), "MThd");
        // A Latin-1 name, which QTemporaryDir cannot remove itself.
        const QByteArray latin1Name = under(dir, "top/\xe9t\xe9.mid");
        writeBytes(latin1Name, "MThd");
        // Locals are destroyed in reverse order, so this runs before dir removes its tree, and
        // also when a comparison below leaves the test early.
        const auto unlinkLatin1Name = qScopeGuard([&latin1Name] { ::unlink(latin1Name.constData()); });
        // A space sorts before a dot, which puts "a sub" before A.mid and "B sub" before b.Midi.
        // Inside "a sub" the folder deeper comes before k.mid by the same ordering of names.
        QCOMPARE(relativeTo(dir, midiFilesInFolder(under(dir, "top"))),
                 (QList<QByteArray>{"top/a sub/deeper/j.mid", "top/a sub/k.mid", "top/A.mid", "top/B sub/y.RMI",
                                    "top/B sub/z.kar", "top/b.Midi", "top/c.MID", "top/\xe9t\xe9.mid"}));
        // A path ending in a slash (a dropped folder's URL) gives the same.
        QCOMPARE(midiFilesInFolder(under(dir, "top/")).first(), under(dir, "top/a sub/deeper/j.mid"));
    }

    void aLinkBackUpTheTreeIsReadOnce()
    {
        QTemporaryDir dir;
        QVERIFY(QDir().mkpath(QFile::decodeName(under(dir, "top/sub"))));
        writeBytes(under(dir, "top/sub/a.mid"), "MThd");
        // A link's target counts from the folder that holds it, so up leads back to top. Followed
        // without a check it would give a.mid again as top/sub/up/sub/a.mid.
        QVERIFY(::symlink("..", under(dir, "top/sub/up").constData()) == 0);
        // The target does not exist, yet the link is expected in the result: it is listed by its
        // name, not by whether it can be opened.
        QVERIFY(::symlink("gone.mid", under(dir, "top/sub/dangling.mid").constData()) == 0);
        QCOMPARE(relativeTo(dir, midiFilesInFolder(under(dir, "top"))),
                 (QList<QByteArray>{"top/sub/a.mid", "top/sub/dangling.mid"}));
    }

    // One unreadable subfolder fails the whole collection: top/a.mid could be read, but the call
    // throws instead of returning it, and the message names top/locked rather than the folder that
    // was asked for.
    void anUnreadableFolderIsNamed()
    {
        if (::geteuid() == 0)
            QSKIP("root reads any folder");
        QTemporaryDir dir;
        QVERIFY(QDir().mkpath(QFile::decodeName(under(dir, "top/locked"))));
        writeBytes(under(dir, "top/a.mid"), "MThd");
        QVERIFY(::chmod(under(dir, "top/locked").constData(), 0) == 0);
        try {
            midiFilesInFolder(under(dir, "top"));
            QFAIL("no failure");
        } catch (const UserError &failure) {
            QCOMPARE(failure.message(), QStringLiteral("フォルダ %1 を読み込めません (%2)")
                                            .arg(QFile::decodeName(under(dir, "top/locked")),
                                                 QString::fromLocal8Bit(std::strerror(EACCES))));
        }
        ::chmod(under(dir, "top/locked").constData(), 0700);
    }

    // A dropped file is taken as it is, whatever it names; a folder gives its files.
    void droppedPaths()
    {
        QTemporaryDir dir;
        QVERIFY(QDir().mkdir(QFile::decodeName(under(dir, "f"))));
        writeBytes(under(dir, "f/a.mid"), "MThd");
        writeBytes(under(dir, "notes.txt"), "x");
        QCOMPARE(entriesForDroppedPath(under(dir, "notes.txt")), QList<QByteArray>{under(dir, "notes.txt")});
        // Nothing was made at gone.mid, so this shows that a missing path comes back as an entry
        // instead of raising an error.
        QCOMPARE(entriesForDroppedPath(under(dir, "gone.mid")), QList<QByteArray>{under(dir, "gone.mid")});
        QCOMPARE(entriesForDroppedPath(under(dir, "f")), QList<QByteArray>{under(dir, "f/a.mid")});
    }
};

QTEST_GUILESS_MAIN(ListImportTest)
#include "tst_listimport.moc"
