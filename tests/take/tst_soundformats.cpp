// The sound the user chooses, through fast conversions of one MIDI file: each
// format and rate read back by libsndfile and by soxi, the default file
// unchanged, another soundfont, the MIDI file's title and copyright in the
// file's tags. (Normalising: tst_normalizing.)
#include "support/Files.h"
#include "support/MadeTake.h"
#include "support/MidiWriter.h"
#include "support/SoundMeasures.h"
#include "support/OfflineRender.h"
#include "support/TakeRequests.h"
#include "support/WavAnalysis.h"
#include "synth/Synthesizer.h"
#include "take/Takes.h"

#include "core/UserError.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <sndfile.h>

#include <cmath>

using namespace sorvane;

namespace {

const QByteArray fluidR3 = "/usr/share/sounds/sf2/FluidR3_GM.sf2";

using FloatFile = FloatSound;

QString soxi(const QString &option, const QString &path)
{
    QProcess process;
    process.start(QStringLiteral("soxi"), {option, path});
    if (!process.waitForFinished(30000))
        return QStringLiteral("(soxi did not end)");
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

// The take's samples, as 16-bit steps.
std::vector<double> musicOf(const FloatFile &file)
{
    std::vector<double> music;
    for (const float sample : file.samples)
        music.push_back(double(sample) * 32768.0);
    return music;
}

// The largest difference, in 16-bit steps, between a take and a render over
// the render's length; infinite when their lengths differ.
double differenceFrom(const FloatFile &take, const WavContents &render)
{
    const std::vector<double> music = musicOf(take);
    if (music.size() != render.samples.size())
        return INFINITY;
    double worst = 0;
    for (size_t i = 0; i < music.size(); ++i)
        worst = std::max(worst, std::fabs(music[i] - render.samples[i]));
    return worst;
}

} // namespace

class SoundFormatsTest : public QObject
{
    Q_OBJECT

    QTemporaryDir dir_;
    TakeFactory takes_ = standardTakes();
    QString midiPath_;

    // A fast conversion of the fixture (or of midiPath) with this sound;
    // empty when it was made, else why not.
    QString convert(const QString &target, const SoundSettings &sound, const QString &midiPath = {})
    {
        return makeFastConversion(takes_, midiPath.isEmpty() ? midiPath_ : midiPath, target, sound);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        midiPath_ = writeFixture(dir_.filePath("melody.mid"), melodyMidi(1.2));
    }

    void formats_data()
    {
        QTest::addColumn<FileFormat>("format");
        QTest::addColumn<int>("rate");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("sndfileFormat");
        QTest::addColumn<QString>("soxiType");
        QTest::addColumn<QString>("soxiBits");
        QTest::addColumn<QString>("soxiEncoding");
        QTest::addColumn<double>("tolerance");      // from the render, in 16-bit steps
        const double exact = 0.0, rounded = 1.0, lossy = -1.0;
        QTest::newRow("WAV 16, 48 kHz") << FileFormat::Wav16 << 48000 << "a.wav" << (SF_FORMAT_WAV | SF_FORMAT_PCM_16)
                                        << "wav" << "16" << "Signed Integer PCM" << exact;
        QTest::newRow("WAV 24") << FileFormat::Wav24 << 44100 << "b.wav" << (SF_FORMAT_WAV | SF_FORMAT_PCM_24)
                                << "wav" << "24" << "Signed Integer PCM" << rounded;
        QTest::newRow("WAV float, 48 kHz") << FileFormat::WavFloat32 << 48000 << "c.wav" << (SF_FORMAT_WAV | SF_FORMAT_FLOAT)
                                           << "wav" << "32" << "Floating Point PCM" << rounded;
        QTest::newRow("FLAC 16") << FileFormat::Flac16 << 44100 << "d.flac" << (SF_FORMAT_FLAC | SF_FORMAT_PCM_16)
                                 << "flac" << "16" << "FLAC" << rounded;
        QTest::newRow("FLAC 24, 48 kHz") << FileFormat::Flac24 << 48000 << "e.flac" << (SF_FORMAT_FLAC | SF_FORMAT_PCM_24)
                                         << "flac" << "24" << "FLAC" << rounded;
        QTest::newRow("Ogg Vorbis") << FileFormat::OggVorbis << 44100 << "f.ogg" << (SF_FORMAT_OGG | SF_FORMAT_VORBIS)
                                    << "vorbis" << "0" << "Vorbis" << lossy;
    }

    // Each file is what it says, at its rate, and holds the synthesiser's
    // music at that rate: exactly for the default's 16 bits, to the
    // rounding for the other lossless formats.
    void formats()
    {
        QFETCH(FileFormat, format);
        QFETCH(int, rate);
        QFETCH(QString, name);
        QFETCH(int, sndfileFormat);
        QFETCH(QString, soxiType);
        QFETCH(QString, soxiBits);
        QFETCH(QString, soxiEncoding);
        QFETCH(double, tolerance);

        SoundSettings sound;
        sound.fileFormat = format;
        sound.sampleRate = rate;
        const QString target = dir_.filePath(name);
        const QString failure = convert(target, sound);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));

        const FloatFile file = readFloats(target);
        QVERIFY(file.valid);
        QCOMPARE(file.format, sndfileFormat);
        QCOMPARE(file.sampleRate, rate);
        QCOMPARE(file.channels, 2);
        QCOMPARE(soxi("-t", target), soxiType);
        QCOMPARE(soxi("-r", target), QString::number(rate));
        QCOMPARE(soxi("-b", target), soxiBits);
        QCOMPARE(soxi("-e", target), soxiEncoding);

        Synthesizer synthesizer(Synthesizer::defaultSoundFont(), rate);
        const WavContents render = renderOffline(synthesizer, parsed(fileBytes(midiPath_)));
        if (tolerance >= 0) {
            QCOMPARE_LE(differenceFrom(file, render), tolerance);
        } else {
            // Vorbis keeps the length (to a block) and the loudness, not the samples.
            QVERIFY(std::abs(int64_t(musicOf(file).size()) - int64_t(render.samples.size())) < 2 * 4096);
            QVERIFY(peakOf(file.samples) > 0.01);
        }
        // Only the take is left in the folder: no temporary, no recording.
        const QStringList hidden = QDir(dir_.path()).entryList({".sorvane-*"}, QDir::Files | QDir::Hidden);
        QVERIFY2(hidden.isEmpty(), qPrintable(hidden.join(' ')));
    }

    // The default sound makes the file Sorvane has always made: the seed's
    // 16-bit WAV at 44.1 kHz holding the render from its first frame.
    void defaultIsUnchanged()
    {
        const QString target = dir_.filePath("default.wav");
        const QString failure = convert(target, SoundSettings{});
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        const WavContents take = readWav(target);
        QCOMPARE(take.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        QCOMPARE(take.sampleRate, 44100);
        const WavContents render = renderOffline(fileBytes(midiPath_));
        QCOMPARE(take.samples.size(), render.samples.size());
        QVERIFY(take.samples == render.samples);
    }

    // At 48 kHz every event keeps its time: a note after a rest starts
    // when it starts at 44.1 kHz (within the synthesiser's 64-frame steps).
    void eventsKeepTheirTimeAt48k()
    {
        MidiWriter writer;
        const int track = writer.addTrack();
        writer.program(track, 0, 0, 73);
        writer.noteOn(track, ticksFor(0.7), 0, 69);
        writer.noteOff(track, ticksFor(0.9), 0, 69);
        const auto sequence = parsed(writer.bytes());
        Synthesizer at44(Synthesizer::defaultSoundFont(), 44100), at48(Synthesizer::defaultSoundFont(), 48000);
        const WavContents a = renderOffline(at44, sequence), b = renderOffline(at48, sequence);
        QCOMPARE(b.sampleRate, 48000);
        const double start44 = double(firstSoundFrame(a, 1)) / 44100, start48 = double(firstSoundFrame(b, 1)) / 48000;
        // Unmapped, the note would start at 0.64 s; the flute's attack takes a few ms.
        QVERIFY2(std::fabs(start44 - start48) < 0.003 && std::fabs(start48 - 0.7) < 0.02,
                 qPrintable(QStringLiteral("%1 s and %2 s").arg(start44).arg(start48)));
    }

    // Another soundfont is the one played: its take matches its own render
    // and differs from the default font's.
    void otherSoundFont()
    {
        if (!QFile::exists(QString::fromLocal8Bit(fluidR3)))
            QSKIP("fluid-soundfont-gm is not installed (scripts/deps.sh installs it)");
        SoundSettings sound;
        sound.soundFonts = {fluidR3};
        const QString target = dir_.filePath("other.wav");
        const QString failure = convert(target, sound);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));

        const FloatFile file = readFloats(target);
        Synthesizer other(fluidR3);
        const auto sequence = parsed(fileBytes(midiPath_));
        QCOMPARE(differenceFrom(file, renderOffline(other, sequence)), 0.0);
        Synthesizer standard;
        QVERIFY(differenceFrom(file, renderOffline(standard, sequence)) > 100);
    }

    void lossyFormats_data()
    {
        QTest::addColumn<FileFormat>("format");
        QTest::addColumn<int>("quality");
        QTest::addColumn<int>("sndfileFormat");
        QTest::newRow("Ogg Vorbis, 44.1 kHz") << FileFormat::OggVorbis << -1 << (SF_FORMAT_OGG | SF_FORMAT_VORBIS);
        QTest::newRow("Opus, 48 kHz") << FileFormat::Opus << -1 << (SF_FORMAT_OGG | SF_FORMAT_OPUS);
        QTest::newRow("Opus, quality 2") << FileFormat::Opus << 2 << (SF_FORMAT_OGG | SF_FORMAT_OPUS);
        QTest::newRow("MP3, 44.1 kHz") << FileFormat::Mp3 << -1 << (SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III);
        QTest::newRow("MP3, quality 10") << FileFormat::Mp3 << 10 << (SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III);
    }

    // A lossy file keeps the music's length to the frame (the encoders'
    // delay and padding are taken off on reading), its rate and, within
    // half a loudness unit, its loudness.
    void lossyFormats()
    {
        QFETCH(FileFormat, format);
        QFETCH(int, quality);
        QFETCH(int, sndfileFormat);
        SoundSettings sound;
        sound.fileFormat = format;
        sound.quality = quality;
        sound.sampleRate = rateFor(format, 44100);
        const QString midiPath = writeFixture(dir_.filePath("lossy.mid"), denseMusicMidi(2.0));
        const QString target = dir_.filePath(QStringLiteral("lossy %1.%2").arg(QTest::currentDataTag(), extensionOf(format)));
        QCOMPARE(convert(target, sound, midiPath), QString());
        sound.fileFormat = FileFormat::WavFloat32;
        const QString reference = dir_.filePath(QStringLiteral("lossy %1.wav").arg(QTest::currentDataTag()));
        QCOMPARE(convert(reference, sound, midiPath), QString());

        const FloatFile file = readFloats(target), exact = readFloats(reference);
        QVERIFY(file.valid && exact.valid);
        QCOMPARE(file.format, sndfileFormat);
        QCOMPARE(file.sampleRate, sound.sampleRate);
        QCOMPARE(file.frames, exact.frames);
        QVERIFY2(std::fabs(loudnessOf(file) - loudnessOf(exact)) < 0.5,
                 qPrintable(QStringLiteral("%1 LUFS against %2").arg(loudnessOf(file)).arg(loudnessOf(exact))));
    }

    // Opus exists at 48 kHz alone: a take asked for at 44.1 kHz is refused
    // before it starts, naming the file and why.
    void opusAt44100IsRefused()
    {
        SoundSettings sound;
        sound.fileFormat = FileFormat::Opus;
        const QString target = dir_.filePath("refused.opus");
        const QString failure = convert(target, sound);
        QVERIFY2(failure.contains(QStringLiteral("refused.opus")) && failure.contains(QStringLiteral("48000 Hz")),
                 qPrintable(failure));
        QVERIFY(!QFile::exists(target));
    }


    void tags_data()
    {
        QTest::addColumn<QByteArray>("title");
        QTest::addColumn<QByteArray>("copyright");
        QTest::addColumn<QString>("shownTitle");
        QTest::addColumn<QString>("shownCopyright");
        // 「夜明け」 and 著作権 in Shift_JIS, as Japanese sequencers save them.
        QTest::newRow("Shift_JIS") << QByteArray("\x96\xe9\x96\xbe\x82\xaf") << QByteArray("(C) 2024 \x92\x98\x8d\xec")
                                   << QStringLiteral("夜明け") << QStringLiteral("(C) 2024 著作");
        QTest::newRow("UTF-8") << QStringLiteral("Étude № 3").toUtf8() << QByteArray("(C) Sorvane")
                               << QStringLiteral("Étude № 3") << QStringLiteral("(C) Sorvane");
        QTest::newRow("none") << QByteArray() << QByteArray() << QString() << QString();
    }

    // The MIDI file's first track name and copyright notice become the
    // FLAC file's comments, as soxi (and every player) shows them.
    void tags()
    {
        QFETCH(QByteArray, title);
        QFETCH(QByteArray, copyright);
        QFETCH(QString, shownTitle);
        QFETCH(QString, shownCopyright);
        MidiWriter writer;
        const int track = writer.addTrack();
        if (!title.isEmpty())
            writer.raw(track, 0, metaEvent(0x03, title));
        if (!copyright.isEmpty())
            writer.raw(track, 0, metaEvent(0x02, copyright));
        writer.program(track, 0, 0, 73);
        writer.noteOn(track, 0, 0, 69);
        writer.noteOff(track, ticksFor(0.3), 0, 69);
        const QString midiPath = writeFixture(dir_.filePath("tagged.mid"), writer.bytes());
        SoundSettings sound;
        sound.fileFormat = FileFormat::Flac16;
        const QString target = dir_.filePath(QStringLiteral("tagged %1.flac").arg(QTest::currentDataTag()));
        QCOMPARE(convert(target, sound, midiPath), QString());

        QStringList expected;
        if (!shownTitle.isEmpty())
            expected << QStringLiteral("title=") + shownTitle;
        if (!shownCopyright.isEmpty())
            expected << QStringLiteral("copyright=") + shownCopyright;
        QStringList shown = soxi("-a", target).split('\n', Qt::SkipEmptyParts);
        shown.removeIf([](const QString &line) { return !line.startsWith(QStringLiteral("title=")) && !line.startsWith(QStringLiteral("copyright=")); });
        QCOMPARE(shown, expected);
    }

private:
    static QByteArray metaEvent(int type, const QByteArray &text)
    {
        return QByteArray(1, char(0xFF)) + char(type) + char(text.size()) + text;
    }

};

QTEST_GUILESS_MAIN(SoundFormatsTest)
#include "tst_soundformats.moc"
