// The 58-byte header written into every output file before its take.
#include "core/UserError.h"
#include "wav/WavSeedFile.h"

#include <QtTest>

// Checks WavSeedHeader and writeSeedFile() against each other and against bytes spelled out in
// hex. The constant is compared with the hex once, and the write test then uses it as the
// reference for what lands on disk. The _data slots feed their namesakes row by row, and a row
// gets a fresh temporary folder, so it cannot see files of another. Failures are expected as
// UserError.
class SeedFileTest : public QObject
{
    Q_OBJECT

private slots:
    void headerBytes()
    {
        // The adjacent literals join into one string of 24 + 26 + 8 = 58 bytes. The comparison
        // takes its length from the array, so a header of another size fails too.
        const QByteArray expected = QByteArray::fromHex(
            "524946463200000057415645666D74201200000001000200"
            "44AC000010B10200040010000000666163740400000000000000"
            "6461746100000000");
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(WavSeedHeader.data()), int(WavSeedHeader.size())),
                 expected);
    }

    void writesExactlyTheHeader_data()
    {
        QTest::addColumn<QByteArray>("before");   // null: no file yet
        QTest::newRow("new file") << QByteArray();
        // If the old content were not cut off, 100000 - 58 = 99942 of its bytes would remain
        // behind the header.
        QTest::newRow("longer file") << QByteArray(100000, 'z');
        QTest::newRow("shorter file") << QByteArray("abc");
        QTest::newRow("written twice") << QByteArray(reinterpret_cast<const char *>(WavSeedHeader.data()), 58);
    }

    void writesExactlyTheHeader()
    {
        QFETCH(QByteArray, before);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("録音 テイク.wav"));
        // The block's end closes the file and so flushes it before writeSeedFile() gets the path.
        if (!before.isNull()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(before);
        }
        writeSeedFile(QFile::encodeName(path));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray(reinterpret_cast<const char *>(WavSeedHeader.data()), 58));
    }

    void failureNamesPathAndCause_data()
    {
        QTest::addColumn<QString>("relative");
        QTest::addColumn<QString>("cause");
        QTest::newRow("folder missing") << QStringLiteral("no/such/folder/x.wav") << QStringLiteral("No such file");
        QTest::newRow("path is a folder") << QString() << QStringLiteral("Is a directory");
    }

    void failureNamesPathAndCause()
    {
        QFETCH(QString, relative);
        QFETCH(QString, cause);
        QTemporaryDir dir;
        // An empty name stands for the temporary folder itself.
        const QString path = relative.isEmpty() ? dir.path() : dir.filePath(relative);
        try {
            writeSeedFile(QFile::encodeName(path));
            QFAIL("no failure reported");
        } catch (const UserError &error) {
            QVERIFY2(error.message().contains(path), qPrintable(error.message()));
            QVERIFY2(error.message().contains(cause), qPrintable(error.message()));
        }
    }

    void emptyPathIsReported()
    {
        QVERIFY_THROWS_EXCEPTION(UserError, writeSeedFile(QByteArray()));
    }
};

QTEST_GUILESS_MAIN(SeedFileTest)
#include "tst_seedfile.moc"
