// The recording list and its export as text.
#include "core/UserError.h"
#include "recordlist/ListExport.h"
#include "recordlist/RecordingList.h"

#include <QtTest>
#include <cerrno>
#include <cstring>
#include <sys/mount.h>
#include <unistd.h>

using namespace sorvane;

namespace {

QStringList names(const RecordingList &list)
{
    QStringList out;
    for (const QByteArray &entry : list.entries())
        out << QString::fromUtf8(entry);
    return out;
}

// The fallback text keeps a file that cannot be opened apart from an empty one, which is the right
// result for an empty list.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

} // namespace

// No single run covers every test: the two about permissions skip for root, because root is not
// held back by file modes, and the one about a full disk skips for everybody else.
class RecordListTest : public QObject
{
    Q_OBJECT

private slots:
    void operations_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QStringList>("after");
        const QStringList abc{"A", "B", "C"};
        QTest::newRow("move 1 to 0") << "move" << 1 << 0 << QStringList{"B", "A", "C"};
        QTest::newRow("move 1 to 2") << "move" << 1 << 2 << QStringList{"A", "C", "B"};
        // The second number is the entry's place after the move, not the row to insert before. A
        // is taken out, leaving B, C, and goes in at 2, which gives B, C, A.
        QTest::newRow("move 0 to 2") << "move" << 0 << 2 << QStringList{"B", "C", "A"};
        QTest::newRow("remove -1") << "remove" << -1 << 0 << abc;
        QTest::newRow("remove 1") << "remove" << 1 << 0 << QStringList{"A", "C"};
        // With three entries the last index is 2, so 3 is the first one outside. Removing there,
        // as at -1, changes nothing and raises no error.
        QTest::newRow("remove past end") << "remove" << 3 << 0 << abc;
        QTest::newRow("clear") << "clear" << 0 << 0 << QStringList{};
        QTest::newRow("append duplicate") << "append" << 0 << 0 << QStringList{"A", "B", "C", "A"};
    }

    void operations()
    {
        QFETCH(QString, operation);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QStringList, after);
        RecordingList list;
        for (const char *e : {"A", "B", "C"})
            list.append(e);
        // Attached once the list is filled and before the operation, so that it checks the row
        // signals of that one change against what the model then holds.
        QAbstractItemModelTester tester(&list);
        if (operation == "move")
            list.move(from, to);
        else if (operation == "remove")
            list.removeAt(from);
        else if (operation == "clear")
            list.clear();
        else
            list.append("A");
        QCOMPARE(names(list), after);
        QCOMPARE(list.rowCount(), after.size());
    }

    // Reading outside the list throws, unlike removeAt(), which ignores such an index. In an empty
    // list even 0 is outside, and the message gives the index asked for.
    void entryOutsideTheListIsAnError()
    {
        RecordingList list;
        QCOMPARE(list.count(), 0);
        try {
            list.entry(0);
            QFAIL("no error");
        } catch (const UserError &error) {
            QCOMPARE(error.message(), QStringLiteral("リストのインデックスが範囲を超えています (0)"));
        }
    }

    void exportBytes_data()
    {
        QTest::addColumn<QList<QByteArray>>("entries");
        QTest::addColumn<QByteArray>("bytes");
        // No entries make a file of no bytes, not a lone line end; with entries, the last line is
        // ended like the others.
        QTest::newRow("empty list") << QList<QByteArray>{} << QByteArray();
        QTest::newRow("one entry") << QList<QByteArray>{"/m/a.mid"} << QByteArray("/m/a.mid\r\n");
        QTest::newRow("two entries") << QList<QByteArray>{"/m/a.mid", "/m/b.mid"}
                                     << QByteArray("/m/a.mid\r\n/m/b.mid\r\n");
        QTest::newRow("duplicates in order") << QList<QByteArray>{"/b.mid", "/a.mid", "/b.mid"}
                                             << QByteArray("/b.mid\r\n/a.mid\r\n/b.mid\r\n");
        const QByteArray japanese = QStringLiteral("/音楽/曲 一.mid").toUtf8();
        QTest::newRow("Japanese as UTF-8, no BOM") << QList<QByteArray>{japanese} << japanese + "\r\n";
        QTest::newRow("bytes that are not UTF-8") << QList<QByteArray>{QByteArray("/x\x82\xa0.mid")}
                                                  << QByteArray("/x\x82\xa0.mid\r\n");
    }

    void exportBytes()
    {
        QFETCH(QList<QByteArray>, entries);
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("リスト.txt"));
        {
            // The braces close the old file, and so flush it, before the export starts.
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write(QByteArray(5000, 'o'));   // an export replaces, never appends
        }
        writeListText(entries, QFile::encodeName(path));
        QCOMPARE(readAll(path), bytes);
        // Hidden files are counted too, so a temporary file left beside the list would show even
        // if its name began with a dot.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    }

    void exportToFolderWithoutWritePermission()
    {
        if (::geteuid() == 0)
            QSKIP("root writes into any folder");
        QTemporaryDir dir;
        // Without the write bit no file can be created in the folder, while the remaining two
        // still allow listing it and reaching paths inside it.
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner);
        const QString path = dir.filePath(QStringLiteral("x.txt"));
        try {
            writeListText({"/a.mid"}, QFile::encodeName(path));
            QFAIL("no error");
        } catch (const UserError &error) {
            QCOMPARE(error.message(), QStringLiteral("ファイル %1 を作成できません").arg(path));
        }
        // The owner gets the write bit back so that QTemporaryDir can remove the folder.
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // The folder itself stays writable, so renaming a new file over this one would succeed
    // whatever its mode. The export therefore has to refuse a read-only target by itself, and
    // leave its bytes alone.
    void exportOverReadOnlyFile()
    {
        if (::geteuid() == 0)
            QSKIP("root writes over read-only files");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("x.txt"));
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old\r\n");
        old.close();
        QFile::setPermissions(path, QFile::ReadOwner);
        QVERIFY_THROWS_EXCEPTION(UserError, writeListText({"/a.mid"}, QFile::encodeName(path)));
        QCOMPARE(readAll(path), QByteArray("old\r\n"));
    }

    // A full disk: the old file stays exactly as it was, with the write error.
    void exportToFullDiskKeepsOldFile()
    {
        if (::geteuid() != 0)
            QSKIP("mounting a tiny tmpfs needs root");
        QTemporaryDir dir;
        if (::mount("sorvane-test", QFile::encodeName(dir.path()).constData(), "tmpfs", 0, "size=64k") != 0)
            QSKIP("tmpfs cannot be mounted here");
        const QString path = dir.filePath(QStringLiteral("list.txt"));
        const QByteArray old("/old/a.mid\r\n");
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(old);
        }
        // Each entry takes 102 bytes with its line end, 204000 in all against the 65536 of the
        // mount, so the write has to run out of space.
        const QList<QByteArray> big(2000, QByteArray(100, 'p'));   // 200 kB of text
        // The results are only gathered here and compared after the unmount: a comparison that
        // fails returns at once and would leave the file system mounted.
        QString message;
        try {
            writeListText(big, QFile::encodeName(path));
        } catch (const UserError &error) {
            message = error.message();
        }
        // The files vanish with the mount, so the content and the folder's names are read before
        // it goes.
        const QByteArray after = readAll(path);
        const QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        ::umount(QFile::encodeName(dir.path()).constData());
        QCOMPARE(message, QStringLiteral("ストリームへの書き込みエラー: ファイル %1 (%2)")
                              .arg(path, QString::fromLocal8Bit(std::strerror(ENOSPC))));
        QCOMPARE(after, old);
        QCOMPARE(left, QStringList{"list.txt"});
    }
};

QTEST_GUILESS_MAIN(RecordListTest)
#include "tst_recordlist.moc"
