// A file per MIDI channel beside the mix, through real takes: which
// channels get one, each holding only its channel, the channels adding up to
// the mix (effects included), in real time and fast; the recording device's
// take, which has one sound only; a take that breaks off names every file it
// kept. (Their names and their saving apart from a take: tst_stemoutputs.)
#include "support/MadeTake.h"
#include "support/MidiWriter.h"
#include "support/SoundServer.h"
#include "support/WavAnalysis.h"
#include "support/TakeRequests.h"
#include "support/TinyDisk.h"
#include "take/TakeMessages.h"
#include "take/TakeOutputs.h"
#include "take/Takes.h"
#include "audiofile/TakeFileNames.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <sndfile.h>

#include <cmath>

using namespace sorvane;

namespace {

using FloatFile = FloatSound;

double energy(const FloatFile &file, double fromSeconds, double toSeconds)
{
    const auto at = [&](double seconds) {
        return std::min(file.samples.size(), size_t(std::max(seconds, 0.0) * file.sampleRate) * 2);
    };
    const size_t from = at(fromSeconds);
    const size_t to = at(toSeconds);
    double sum = 0;
    for (size_t i = from; i < to; ++i)
        sum += double(file.samples[i]) * double(file.samples[i]);
    return sum;
}

// Three channels that each play in a window of their own: a piano on
// channel 1 from 0 s, strings on channel 4 from 0.5 s,
// a snare on the drum channel 10 at 1 s. Channel 6 is given a program and a
// volume but plays no note.
QByteArray threeChannelMidi()
{
    MidiWriter midi;
    const int track = midi.addTrack();
    midi.program(track, 0, 0, 0);
    midi.program(track, 0, 3, 48);
    midi.program(track, 0, 5, 40);
    midi.raw(track, 0, bytesOf({0xB5, 7, 100}));
    midi.noteOn(track, 0, 0, 60);
    midi.noteOff(track, ticksFor(0.2), 0, 60);
    midi.noteOn(track, ticksFor(0.5), 3, 64);
    midi.noteOff(track, ticksFor(0.7), 3, 64);
    midi.noteOn(track, ticksFor(1.0), 9, 38, 120);
    midi.noteOff(track, ticksFor(1.1), 9, 38);
    return midi.bytes();
}

struct Window
{
    const char *prefix;     // of the stem's name
    double from, to;        // where its channel plays, in the file's seconds
};
const Window windows[] = {
    {"piece (ch01 ", 0.0, 0.5},
    {"piece (ch04 ", 0.5, 1.0},
    {"piece (ch10 Standard)", 1.0, 1.52},
};

} // namespace

Q_DECLARE_METATYPE(StemFiles)
Q_DECLARE_METATYPE(FileFormat)

class StemsTest : public QObject
{
    Q_OBJECT

    QTemporaryDir dir_;
    TakeFactory takes_ = standardTakes();
    QString midiPath_;

    // A take of the fixture into folder/piece.<extension>; empty when it
    // was made, else why not. Its notices are added to notices.
    QString make(const QString &folder, const SoundSettings &sound, Pace pace,
                 SoundOrigin origin = SoundOrigin::Synthesizer, QStringList *notices = nullptr)
    {
        QDir().mkpath(folder);
        const QString target = folder + "/piece." + extensionOf(sound.fileFormat);
        TakeRequest request = takeRequest(QFile::encodeName(midiPath_), QFile::encodeName(target), origin, pace);
        request.sound = sound;
        return makeTake(takes_, request, notices);
    }

    static QStringList made(const QString &folder)
    {
        return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

    // The stem whose name starts with prefix in folder, or an empty path.
    static QString stemIn(const QString &folder, const QString &prefix)
    {
        for (const QString &name : made(folder))
            if (name.startsWith(prefix))
                return folder + '/' + name;
        return {};
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        midiPath_ = dir_.filePath("piece.mid");
        QFile midi(midiPath_);
        QVERIFY(midi.open(QIODevice::WriteOnly));
        QVERIFY(midi.write(threeChannelMidi()) > 0);
    }

    void files_data()
    {
        QTest::addColumn<StemFiles>("stems");
        QTest::addColumn<FileFormat>("format");
        QTest::addColumn<bool>("withMix");
        QTest::newRow("beside the mix, WAV") << StemFiles::WithMix << FileFormat::Wav16 << true;
        QTest::newRow("stems only, FLAC") << StemFiles::Only << FileFormat::Flac16 << false;
    }

    // One file per channel that plays a note, channel 6 none; each as long
    // as the mix, in the take's format; nothing hidden left.
    void files()
    {
        QFETCH(StemFiles, stems);
        QFETCH(FileFormat, format);
        QFETCH(bool, withMix);
        const QString folder = dir_.filePath(QTest::currentDataTag());
        SoundSettings sound;
        sound.stems = stems;
        sound.fileFormat = format;
        const QString failure = make(folder, sound, Pace::Fast);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));

        const QStringList files = made(folder);
        const QString extension = '.' + extensionOf(format);
        QCOMPARE(files.size(), withMix ? 4 : 3);
        for (const Window &window : windows) {
            const QString stem = stemIn(folder, QLatin1String(window.prefix));
            QVERIFY2(!stem.isEmpty() && stem.endsWith(')' + extension), qPrintable(files.join(" | ")));
        }
        QCOMPARE(files.contains("piece" + extension), withMix);
        QVERIFY2(stemIn(folder, "piece (ch06").isEmpty(), qPrintable(files.join(" | ")));

        size_t frames = 0;
        for (const QString &name : files) {
            const FloatFile file = readFloats(folder + '/' + name);
            QVERIFY2(file.valid && file.sampleRate == 44100 && file.channels == 2, qPrintable(name));
            if (frames == 0)
                frames = size_t(file.frames);
            QCOMPARE(size_t(file.frames), frames);
        }
    }

    // Dry, each stem is silent until its channel plays and has the most of
    // its sound where it plays (a string's release rings on a little).
    void eachStemHoldsItsChannel()
    {
        const QString folder = dir_.filePath("dry");
        SoundSettings sound;
        sound.stems = StemFiles::Only;
        sound.fileFormat = FileFormat::WavFloat32;
        sound.reverb = false;
        sound.chorus = false;
        const QString failure = make(folder, sound, Pace::Fast);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        for (const Window &window : windows) {
            const FloatFile stem = readFloats(stemIn(folder, QLatin1String(window.prefix)));
            QVERIFY2(stem.valid, window.prefix);
            const double all = energy(stem, 0, 1e9);
            QVERIFY2(all > 0, window.prefix);
            QVERIFY2(energy(stem, 0, window.from - 0.005) <= 1e-9 * all, window.prefix);
            QVERIFY2(energy(stem, window.from, window.to) / all > 0.8, window.prefix);
        }
    }

    void stemsAddUpToTheMix_data()
    {
        QTest::addColumn<Pace>("pace");
        QTest::addColumn<bool>("normalize");
        QTest::addColumn<double>("loudness");
        QTest::newRow("fast") << Pace::Fast << false << 0.0;
        QTest::newRow("real time") << Pace::RealTime << false << 0.0;
        // Every file scaled by the mix's one gain.
        QTest::newRow("normalised to the peak") << Pace::Fast << true << 0.0;
        QTest::newRow("normalised to -16 LUFS") << Pace::Fast << true << -16.0;
    }

    // Added together in floating point, the stems are the mix, reverb and
    // chorus included: each channel carries its own share of them.
    void stemsAddUpToTheMix()
    {
        QFETCH(Pace, pace);
        QFETCH(bool, normalize);
        QFETCH(double, loudness);
        if (pace == Pace::RealTime)
            REQUIRE_PRIVATE_SOUND_SERVER();
        const QString folder = dir_.filePath(QStringLiteral("sum ") + QTest::currentDataTag());
        SoundSettings sound;
        sound.stems = StemFiles::WithMix;
        sound.fileFormat = FileFormat::WavFloat32;
        sound.normalize = normalize;
        sound.loudnessTarget = loudness;
        const QString failure = make(folder, sound, pace);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));

        const FloatFile mix = readFloats(folder + "/piece.wav");
        QVERIFY(mix.valid);
        std::vector<double> sum(mix.samples.size());
        for (const Window &window : windows) {
            const FloatFile stem = readFloats(stemIn(folder, QLatin1String(window.prefix)));
            QCOMPARE(stem.samples.size(), mix.samples.size());
            for (size_t i = 0; i < sum.size(); ++i)
                sum[i] += stem.samples[i];
        }
        double difference = 0, reference = 0;
        for (size_t i = 0; i < sum.size(); ++i) {
            difference += (sum[i] - mix.samples[i]) * (sum[i] - mix.samples[i]);
            reference += double(mix.samples[i]) * double(mix.samples[i]);
        }
        QVERIFY(reference > 0);
        const double db = 10 * std::log10(std::max(difference, 1e-30) / reference);
        QVERIFY2(db <= -80, qPrintable(QString::number(db)));
        if (normalize && loudness == 0) {
            float peak = 0;
            for (const float sample : mix.samples)
                peak = std::max(peak, std::fabs(sample));
            QCOMPARE_LE(std::fabs(20 * std::log10(peak) - SoundSettings::normalizedPeakDb), 0.01);
        }
    }

    // A real-time take that breaks off (its disk full) keeps each of its
    // files as far as it got, and its message names every one of them.
    void brokenOffTakeNamesEachFile()
    {
        REQUIRE_PRIVATE_SOUND_SERVER();
        const QString folder = dir_.filePath("broken off");
        // Four files of 16-bit WAV fill it in about half a second.
        TinyDisk disk(folder, 400);
        if (!disk.mounted)
            QSKIP("needs root to mount a small tmpfs");
        SoundSettings sound;
        sound.stems = StemFiles::WithMix;
        const QString failure = make(folder, sound, Pace::RealTime);
        QVERIFY2(failure.contains(QStringLiteral("途中で切れました")), qPrintable(failure));
        const QStringList files = made(folder);
        QCOMPARE(files.size(), 4);
        for (const QString &name : files)
            QVERIFY2(failure.contains(folder + '/' + name), qPrintable(name + " / " + failure));
    }

    // The recording device records one sound: the mix is made, and the
    // take says why there is no file per channel.
    void deviceTakeMakesTheMixAlone()
    {
        REQUIRE_PRIVATE_SOUND_SERVER();
        const QString folder = dir_.filePath("device");
        SoundSettings sound;
        sound.stems = StemFiles::WithMix;
        QStringList notices;
        const QString failure = make(folder, sound, Pace::RealTime, SoundOrigin::RecordingDevice, &notices);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QCOMPARE(made(folder), QStringList{"piece.wav"});
        QVERIFY2(notices.contains(TakeMessages::stemsNeedSynthesizer()), qPrintable(notices.join(" | ")));
    }
};

QTEST_MAIN(StemsTest)
#include "tst_stems.moc"
