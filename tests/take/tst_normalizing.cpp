// Normalising through fast conversions: the highest peak at -1 dBFS in every
// format, silence left silent, whole steps rounded to the nearest, a loudness
// target met by the gain or with the limiter, or short of it past the
// limiter's depth (and said).
#include "support/Files.h"
#include "support/MadeTake.h"
#include "support/MidiWriter.h"
#include "support/SoundMeasures.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

using namespace sorvane;

Q_DECLARE_METATYPE(FileFormat)

// How a loudness target is reached: by the one gain, with the limiter, or
// not at all (the limiter would have to go deeper than it does).
enum class Reach { ByGain, Limited, Short };
Q_DECLARE_METATYPE(Reach)

class NormalizingTest : public QObject
{
    Q_OBJECT

    QTemporaryDir dir_;
    TakeFactory takes_ = standardTakes();

    QString convert(const QString &target, const SoundSettings &sound, const QString &midiPath,
                    QStringList *notices = nullptr)
    {
        return makeFastConversion(takes_, midiPath, target, sound, notices);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
    }

    void normalizing_data()
    {
        QTest::addColumn<FileFormat>("format");
        QTest::addColumn<QByteArray>("midi");
        QTest::addColumn<bool>("silent");
        QTest::newRow("quiet, WAV 16") << FileFormat::Wav16 << singleNoteQuiet() << false;
        QTest::newRow("quiet, FLAC 24") << FileFormat::Flac24 << singleNoteQuiet() << false;
        QTest::newRow("quiet, WAV float") << FileFormat::WavFloat32 << singleNoteQuiet() << false;
        QTest::newRow("silent, WAV 16") << FileFormat::Wav16 << silentMidi() << true;
        QTest::newRow("silent, WAV 24") << FileFormat::Wav24 << silentMidi() << true;
        QTest::newRow("silent, FLAC 16") << FileFormat::Flac16 << silentMidi() << true;
        QTest::newRow("silent, WAV float") << FileFormat::WavFloat32 << silentMidi() << true;
    }

    // The highest peak at -1 dBFS whatever the format; silence left silent.
    void normalizing()
    {
        QFETCH(FileFormat, format);
        QFETCH(QByteArray, midi);
        QFETCH(bool, silent);
        const QString midiPath = writeFixture(dir_.filePath(QStringLiteral("n%1.mid").arg(QTest::currentDataTag())), midi);
        SoundSettings sound;
        sound.fileFormat = format;
        sound.normalize = true;
        const QString target = dir_.filePath(QStringLiteral("n %1.%2").arg(QTest::currentDataTag(), extensionOf(format)));
        const QString failure = convert(target, sound, midiPath);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));

        const FloatSound file = readFloats(target);
        QVERIFY(file.valid);
        QVERIFY(file.frames > 0);
        const double peak = peakOf(file.samples);
        if (silent) {
            // Nothing to raise: bit for bit the file made without normalising.
            sound.normalize = false;
            const QString plain = dir_.filePath(QStringLiteral("p %1.%2").arg(QTest::currentDataTag(), extensionOf(format)));
            QCOMPARE(convert(plain, sound, midiPath), QString());
            QVERIFY(file.samples == readFloats(plain).samples);
            QVERIFY2(peak <= 1e-6, qPrintable(QString::number(peak)));
        } else {
            const double peakDb = 20 * std::log10(peak);
            QVERIFY2(std::fabs(peakDb - SoundSettings::normalizedPeakDb) <= 0.1, qPrintable(QString::number(peakDb)));
        }
    }

    void normalizedIsRounded_data()
    {
        QTest::addColumn<FileFormat>("format");
        QTest::newRow("WAV 16") << FileFormat::Wav16;
        QTest::newRow("WAV 24") << FileFormat::Wav24;
        QTest::newRow("FLAC 16") << FileFormat::Flac16;
        QTest::newRow("FLAC 24") << FileFormat::Flac24;
    }

    // A normalised file in whole steps is the normalised floats rounded to
    // the nearest step: no bias (truncating would average half a step
    // down), never more than half a step away.
    void normalizedIsRounded()
    {
        QFETCH(FileFormat, format);
        const QString midiPath = writeFixture(dir_.filePath("r.mid"), singleNoteQuiet());
        SoundSettings sound;
        sound.normalize = true;
        sound.fileFormat = FileFormat::WavFloat32;
        const QString floatTarget = dir_.filePath(QStringLiteral("r %1 float.wav").arg(QTest::currentDataTag()));
        QCOMPARE(convert(floatTarget, sound, midiPath), QString());
        sound.fileFormat = format;
        const QString target = dir_.filePath(QStringLiteral("r %1.%2").arg(QTest::currentDataTag(), extensionOf(format)));
        QCOMPARE(convert(target, sound, midiPath), QString());

        const FloatSound precise = readFloats(floatTarget), stepped = readFloats(target);
        QVERIFY(precise.valid && stepped.valid);
        QCOMPARE(stepped.samples.size(), precise.samples.size());
        const double step = std::ldexp(1.0, bitsOf(format) - 1);
        double sum = 0, worst = 0;
        for (size_t i = 0; i < precise.samples.size(); ++i) {
            const double error = (double(stepped.samples[i]) - double(precise.samples[i])) * step;
            sum += error;
            worst = std::max(worst, std::fabs(error));
        }
        const double mean = sum / double(precise.samples.size());
        QVERIFY2(std::fabs(mean) <= 0.05, qPrintable(QStringLiteral("mean error %1 steps").arg(mean)));
        QVERIFY2(worst <= 0.5 + 1e-3, qPrintable(QStringLiteral("worst error %1 steps").arg(worst)));
    }

    void loudness_data()
    {
        QTest::addColumn<QByteArray>("midi");
        QTest::addColumn<double>("target");
        QTest::addColumn<FileFormat>("format");
        QTest::addColumn<Reach>("reach");
        QTest::newRow("music to -23 LUFS, FLAC") << denseMusicMidi(4.0, 60) << -23.0 << FileFormat::Flac24 << Reach::ByGain;
        QTest::newRow("music to -16 LUFS, WAV") << denseMusicMidi(4.0, 60) << -16.0 << FileFormat::Wav16 << Reach::ByGain;
        QTest::newRow("music to -16 LUFS, MP3") << denseMusicMidi(4.0, 60) << -16.0 << FileFormat::Mp3 << Reach::ByGain;
        QTest::newRow("quiet with a loud hit to -14 LUFS") << quietWithOneHit() << -14.0 << FileFormat::Wav24 << Reach::Limited;
        QTest::newRow("quiet with a loud hit to -5 LUFS") << quietWithOneHit() << -5.0 << FileFormat::Wav24 << Reach::Short;
    }

    // The file reaches its loudness target within half a unit, its peak
    // under -1 dBFS: by its gain alone, or where the peaks would pass the
    // ceiling with a limiter, which the take says naming the file. Where
    // more limiting than the limiter goes to would be needed, the file
    // stays quieter, and the take warns of it.
    void loudness()
    {
        QFETCH(QByteArray, midi);
        QFETCH(double, target);
        QFETCH(FileFormat, format);
        QFETCH(Reach, reach);
        const QString midiPath = writeFixture(dir_.filePath("loud.mid"), midi);
        SoundSettings sound;
        sound.fileFormat = format;
        sound.normalize = true;
        sound.loudnessTarget = target;
        const QString target_ = dir_.filePath(QStringLiteral("loud %1.%2").arg(QTest::currentDataTag(), extensionOf(format)));
        QStringList notices;
        QCOMPARE(convert(target_, sound, midiPath, &notices), QString());

        const FloatSound file = readFloats(target_);
        QVERIFY(file.valid);
        const double loudness = loudnessOf(file);
        const double peakDb = 20 * std::log10(peakOf(file.samples));
        // A lossy encoder may overshoot the recording's peak a little.
        QVERIFY2(peakDb <= SoundSettings::normalizedPeakDb + (rowOf(format).lossy ? 0.5 : 0.01),
                 qPrintable(QString::number(peakDb)));
        if (reach == Reach::Short)
            QVERIFY2(loudness < target - 1.0, qPrintable(QString::number(loudness)));
        else
            QVERIFY2(std::fabs(loudness - target) <= 0.5, qPrintable(QString::number(loudness)));
        if (reach == Reach::ByGain) {
            QVERIFY2(notices.isEmpty(), qPrintable(notices.join('\n')));
            return;
        }
        QCOMPARE(notices.size(), 1);
        const QString said = notices.first();
        QVERIFY2(said.contains(QFileInfo(target_).fileName()) && said.contains(QStringLiteral("リミッター"))
                     && said.contains(QStringLiteral("%1 LUFS").arg(target)),
                 qPrintable(said));
    }

private:
    // A quiet held note and one loud drum hit: the hit's peak is far above
    // the music's loudness, so a loud target meets the ceiling first.
    static QByteArray quietWithOneHit()
    {
        MidiWriter writer;
        const int track = writer.addTrack();
        writer.program(track, 0, 0, 48);
        writer.noteOn(track, 0, 0, 60, 25);
        writer.noteOff(track, ticksFor(3.0), 0, 60);
        writer.noteOn(track, ticksFor(1.0), 9, 49, 127);
        writer.noteOff(track, ticksFor(1.2), 9, 49);
        return writer.bytes();
    }

    // A soft note (velocity 20): far below full scale.
    static QByteArray singleNoteQuiet()
    {
        MidiWriter writer;
        const int track = writer.addTrack();
        writer.program(track, 0, 0, 73);
        writer.noteOn(track, 0, 0, 69, 20);
        writer.noteOff(track, ticksFor(0.5), 0, 69);
        return writer.bytes();
    }
};

QTEST_GUILESS_MAIN(NormalizingTest)
#include "tst_normalizing.moc"
