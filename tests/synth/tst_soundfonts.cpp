// The soundfonts the settings offer, and the check of one the user picks.
#include "core/UserError.h"
#include "support/Files.h"
#include "synth/SoundFonts.h"
#include "synth/Synthesizer.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

class SoundFontsTest : public QObject
{
    Q_OBJECT

    QTemporaryDir dir_;

private slots:
    // The default first, each file once (the default-GM links name files
    // that are in the list already), every one loadable.
    void installedList()
    {
        const QList<QByteArray> fonts = installedSoundFonts();
        QVERIFY(!fonts.isEmpty());
        QCOMPARE(fonts.first(), QFileInfo(QString::fromLocal8Bit(Synthesizer::defaultSoundFont())).canonicalFilePath().toLocal8Bit());
        QCOMPARE(QSet<QByteArray>(fonts.begin(), fonts.end()).size(), fonts.size());
        for (const QByteArray &font : fonts) {
            QVERIFY2(!font.contains("default-GM"), font.constData());
            QVERIFY2(font.endsWith(".sf2") || font.endsWith(".sf3"), font.constData());
            checkSoundFont(font);
        }
    }

    void refused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        const QByteArray riffOfSoundFont("RIFF\x20\x00\x00\x00sfbkLIST\x04\x00\x00\x00INFO", 24);
        const QString notASoundFont = QStringLiteral("を読み込めません (SoundFont の形式ではありません)");
        QTest::newRow("empty") << "empty.sf2" << QByteArray() << notASoundFont;
        QTest::newRow("a WAV") << "wave.sf2" << QByteArray("RIFF\x24\x00\x00\x00WAVEfmt ", 16) << notASoundFont;
        // What FluidSynth says after the colon is its own.
        QTest::newRow("a soundfont's first bytes only") << "cut.sf2" << riffOfSoundFont
                                                        << "を読み込めません (FluidSynth が読み込みを拒みました: ";
        QTest::newRow("text") << "notes.sf3" << QByteArray("not a soundfont\n") << notASoundFont;
        QTest::newRow("missing") << "missing.sf2" << QByteArray() << "がありません";
    }

    // A file that is not a soundfont is refused, by its name, with the reason.
    void refused()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        QVERIFY(dir_.isValid());
        const QString path = dir_.filePath(name);
        if (name != QLatin1String("missing.sf2"))
            writeFixture(path, bytes);
        try {
            checkSoundFont(QFile::encodeName(path));
            QFAIL("accepted");
        } catch (const UserError &error) {
            const QString expected = QStringLiteral("サウンドフォント %1 %2").arg(path, message);
            QCOMPARE(error.message().left(expected.size()), expected);
        }
    }
};

QTEST_GUILESS_MAIN(SoundFontsTest)
#include "tst_soundfonts.moc"
