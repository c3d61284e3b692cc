// The 58-byte header written into every output file before its take.
#include "core/UserError.h"
#include "audiofile/WavSeedFile.h"

#include <QtTest>

using namespace sorvane;

// Checks the seed header in two ways: its bytes against a fixed copy, and writeSeedHeader() on
// real descriptors, both writable and read-only. Qt Test runs each private slot, feeding
// writesExactlyTheHeader() the rows of its _data() namesake.
class SeedFileTest : public QObject
{
    Q_OBJECT

private slots:
    void headerBytes()
    {
        const QByteArray expected = QByteArray::fromHex(
            "524946463200000057415645666D74201200000001000200"
            "44AC000010B10200040010000000666163740400000000000000"
            "6461746100000000");
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(WavSeedHeader.data()), int(WavSeedHeader.size())),
                 expected);
    }

    void writesExactlyTheHeader_data()
    {
        QTest::addColumn<QByteArray>("before");   // null: an empty file
        QTest::newRow("empty file") << QByteArray();
        // Passes only if the old tail is cut: 58 header bytes over 100000 would otherwise leave
        // 99942 behind.
        QTest::newRow("longer file") << QByteArray(100000, 'z');
        QTest::newRow("shorter file") << QByteArray("abc");
        QTest::newRow("written twice") << QByteArray(reinterpret_cast<const char *>(WavSeedHeader.data()), 58);
    }

    void writesExactlyTheHeader()
    {
        QFETCH(QByteArray, before);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("録音 テイク.wav"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // The flush empties QFile's buffer before the raw descriptor is used. It also leaves the
        // descriptor's offset past the old bytes, at 3 for "abc", so the header must still land at
        // 0.
        if (!before.isNull())
            QVERIFY(file.write(before) == before.size() && file.flush());
        writeSeedHeader(file.handle(), QFile::encodeName(path));
        // Reading from the start to the end of the file shows both a misplaced header and leftover
        // bytes.
        file.seek(0);
        QCOMPARE(file.readAll(), QByteArray(reinterpret_cast<const char *>(WavSeedHeader.data()), 58));
    }

    // A descriptor that cannot be written: the message names the file and
    // the system's reason.
    void failureNamesPathAndCause()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("読めるだけ.wav"));
        QFile file(path);
        // Opening for writing creates the file, which a read-only open would not do.
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // Writing to a read-only descriptor fails with EBADF even for root, whom file permissions
        // would not stop.
        QVERIFY(file.open(QIODevice::ReadOnly));
        try {
            writeSeedHeader(file.handle(), QFile::encodeName(path));
            QFAIL("no failure reported");
        } catch (const UserError &error) {
            QVERIFY2(error.message().contains(path), qPrintable(error.message()));
            QVERIFY2(error.message().contains(QStringLiteral("Bad file descriptor")), qPrintable(error.message()));
        }
    }
};

QTEST_GUILESS_MAIN(SeedFileTest)
#include "tst_seedfile.moc"
