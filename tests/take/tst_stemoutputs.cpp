// A take's files per MIDI channel apart from the takes: the names they get,
// the one gain of a normalised take that keeps every file under the
// ceiling, a saving that is stopped, the message that names the files kept.
#include "support/WavAnalysis.h"
#include "take/TakeMessages.h"
#include "take/TakeOutputs.h"
#include "audiofile/TakeFileNames.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

using namespace sorvane;

class StemOutputsTest : public QObject
{
    Q_OBJECT

    QTemporaryDir dir_;

    static QStringList made(const QString &folder)
    {
        return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
    }

    void names_data()
    {
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<int>("channel");
        QTest::addColumn<QByteArray>("instrument");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("first channel") << QByteArray("/music/song.wav") << 0 << QByteArray("Acoustic Grand Piano")
                                       << QByteArray("/music/song (ch01 Acoustic Grand Piano).wav");
        QTest::newRow("drums of a batch") << QByteArray("x00.flac") << 9 << QByteArray("Standard")
                                          << QByteArray("x00 (ch10 Standard).flac");
        QTest::newRow("no preset") << QByteArray("a/b.ogg") << 15 << QByteArray() << QByteArray("a/b (ch16).ogg");
        QTest::newRow("what a name cannot hold")
            << QByteArray("song.wav") << 2 << QByteArray("Bass/Lead\t 1\n") << QByteArray("song (ch03 Bass Lead 1).wav");
        QTest::newRow("UTF-8 kept") << QByteArray("song.wav") << 0 << QStringLiteral("ピアノ").toUtf8()
                                    << QStringLiteral("song (ch01 ピアノ).wav").toUtf8();
        QTest::newRow("Latin-1 made UTF-8") << QByteArray("song.wav") << 1 << QByteArray("Cor Angl\xe9")
                                            << QStringLiteral("song (ch02 Cor Anglé).wav").toUtf8();
        QTest::newRow("a long preset name shortened")
            << QByteArray("song.wav") << 0 << QByteArray(300, 'x') << "song (ch01 " + QByteArray(64, 'x') + ").wav";
        QTest::newRow("shortened between characters")
            << QByteArray("song.wav") << 0 << QByteArray(63, 'x') + QStringLiteral("é").toUtf8()
            << "song (ch01 " + QByteArray(63, 'x') + ").wav";
    }

    // A stem sorts beside its mix and says its channel and instrument.
    void names()
    {
        QFETCH(QByteArray, target);
        QFETCH(int, channel);
        QFETCH(QByteArray, instrument);
        QFETCH(QByteArray, expected);
        QCOMPARE(stemTarget(target, channel, instrument), expected);
    }

    // A name as long as a name can be still leaves room for the partial
    // take's label, and keeps its channel.
    void longNameIsShortened()
    {
        const QByteArray target = "/music/" + QByteArray(250, 'a') + ".wav";
        const QByteArray stem = stemTarget(target, 0, "Piano");
        const QByteArray name = nameOf(stem);
        QVERIFY(name.endsWith(" (ch01 Piano).wav"));
        QVERIFY(partialTakeName(stem, 2).size() - qsizetype(sizeof("/music/")) + 1 <= 255);
    }

    // Channels that cancel each other peak above their mix: the one gain
    // keeps every file under the ceiling, the highest one at it.
    void normalisedStemsStayUnderTheCeiling()
    {
        const QString folder = dir_.filePath("cancelling");
        QDir().mkpath(folder);
        const QByteArray target = QFile::encodeName(folder + "/piece.wav");
        SoundSettings sound;
        sound.stems = StemFiles::WithMix;
        sound.normalize = true;
        sound.fileFormat = FileFormat::WavFloat32;
        const std::vector<SoundingChannel> stems{{0, "A"}, {1, "B"}};
        {
            TakeOutputs outputs(target, stems, sound, 44100, TakeKind::FastConversion);
            const int frames = 4410;
            std::vector<float> block(size_t(outputs.planes()) * frames * 2);
            const float scales[] = {0.1f, 0.5f, -0.4f};     // the mix, then each channel
            for (int plane = 0; plane < 3; ++plane)
                for (int f = 0; f < frames; ++f)
                    for (int c = 0; c < 2; ++c)
                        block[size_t(plane * frames + f) * 2 + size_t(c)] = scales[plane] * float(std::sin(f * 0.05));
            QVERIFY(outputs.write(block.data(), frames).isEmpty());
            const QString failure = outputs.save(TakeFile::Ending::Complete);
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
        }
        const double ceiling = std::pow(10.0, SoundSettings::normalizedPeakDb / 20.0);
        double highest = 0;
        for (const QString &name : made(folder)) {
            const FloatSound file = readFloats(folder + '/' + name);
            QVERIFY2(file.valid, qPrintable(name));
            float peak = 0;
            for (const float sample : file.samples)
                peak = std::max(peak, std::fabs(sample));
            QVERIFY2(peak <= ceiling * 1.0001, qPrintable(name + ": " + QString::number(peak)));
            highest = std::max(highest, double(peak));
        }
        QCOMPARE_GT(highest, ceiling * 0.999);
    }

    // A take stopped while its files are made (normalised) leaves none of
    // them under a name, and an existing file at the mix's name as it was;
    // discarded, nothing at all.
    void stoppedWhileSavingLeavesNothing()
    {
        const QString folder = dir_.filePath("stopped");
        QDir().mkpath(folder);
        const QByteArray target = QFile::encodeName(folder + "/piece.wav");
        QFile existing(QFile::decodeName(target));
        QVERIFY(existing.open(QIODevice::WriteOnly) && existing.write("kept") == 4);
        existing.close();
        SoundSettings sound;
        sound.stems = StemFiles::WithMix;
        sound.normalize = true;
        const std::vector<SoundingChannel> stems{{0, "Piano"}, {9, "Standard"}};
        {
            TakeOutputs outputs(target, stems, sound, 44100, TakeKind::FastConversion);
            std::vector<float> block(size_t(outputs.planes()) * 4410 * 2, 0.25f);
            QVERIFY(outputs.write(block.data(), 4410).isEmpty());
            const std::atomic<bool> stop{true};
            QVERIFY(!outputs.save(TakeFile::Ending::Complete, &stop).isEmpty());
            outputs.discard();
            QCOMPARE(outputs.savedPaths(), (QList<QByteArray>{{}, {}, {}}));
        }
        QCOMPARE(made(folder), QStringList{"piece.wav"});
        QFile kept(QFile::decodeName(target));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("kept"));
    }

    void brokeOffNamesEachFile_data()
    {
        QTest::addColumn<int>("files");
        QTest::addColumn<int>("named");     // the others are counted
        QTest::newRow("one") << 1 << 1;
        QTest::newRow("the mix and seven stems") << 8 << 8;
        QTest::newRow("the mix and sixteen stems") << 17 << 7;
    }

    // A long list is cut short, saying how many more there are.
    void brokeOffNamesEachFile()
    {
        QFETCH(int, files);
        QFETCH(int, named);
        QList<QByteArray> paths;
        for (int i = 0; i < files; ++i)
            paths << QStringLiteral("/music/song (ch%1).wav").arg(i, 2, 10, QLatin1Char('0')).toUtf8();
        const QString message = TakeMessages::brokeOff(QStringLiteral("why"), paths, "/music/song.wav", {});
        for (int i = 0; i < files; ++i)
            QVERIFY2(message.contains(QString::fromUtf8(paths[i])) == (i < named), qPrintable(message));
        QCOMPARE(message.contains(QStringLiteral("ほか %1 個").arg(files - named)), named < files);
    }
};

QTEST_GUILESS_MAIN(StemOutputsTest)
#include "tst_stemoutputs.moc"
