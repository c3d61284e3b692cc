// The warnings of a made take from its music and what it measured: each
// alone, none for a take that did not measure, in one order when several;
// and the figures of a take are those of its file as written.
#include "midi/MidiFile.h"
#include "support/MidiWriter.h"
#include "take/TakeWarnings.h"
#include "audiofile/LoudnessMeter.h"

#include <QtTest>
#include <cmath>
#include <limits>

using namespace sorvane;

namespace {

// The level of no signal at all. Subtracting 10 dB in measured() leaves it at minus infinity, so a
// silent row has neither peak nor loudness, and figuresAsWritten() takes it as the mark for a row
// that expects no peak.
constexpr double minusInfinity = -std::numeric_limits<double>::infinity();

// Parses the MIDI bytes in memory, so no song.mid has to exist on disk. The name is fixed because
// rows look for it in the messages. The two texts stand for what was found wrong with the file;
// left null, they must bring no warning.
Music musicOf(const QByteArray &bytes, QString damage = {}, QString endOfTrack = {})
{
    return Music{"song.mid", std::make_shared<const MidiSequence>(parseMidi(bytes)), damage, endOfTrack, {}};
}

// Sets the flag that makes the figures count, which a plain SoundMeasures{} does not. The counts
// are independent of the peak, so a row has to pass a consistent pair itself, such as 2.5 dB with
// 40 clipped samples.
SoundMeasures measured(double peakDb, int64_t clipped = 0, int64_t stolen = 0)
{
    SoundMeasures measures;
    measures.measured = true;
    measures.loudness = peakDb - 10;
    measures.peakDb = peakDb;
    measures.clippedSamples = clipped;
    measures.notesBeyondPolyphony = stolen;
    return measures;
}

// Works on its own copy. The same 2.5 dB and 40 samples give "clipped" without this flag and
// "over-full-scale" with it.
SoundMeasures keptInFloats(SoundMeasures measures)
{
    measures.keepsOverFullScale = true;
    return measures;
}

// Keeps order and repeats, so one comparison of the lists also catches a warning given twice or in
// the wrong place.
QStringList kindsOf(const QList<TakeWarning> &warnings)
{
    QStringList kinds;
    for (const TakeWarning &warning : warnings)
        kinds << warningKey(warning.kind);
    return kinds;
}

// What is there besides the music and its measures.
enum class Extra { None, MissingPreset, SilentPreset, Damaged, EndOfTrack, NoLoop, Loudness, Tags, Stems, Fade, ShortFade,
                   LoopPastEnd, OddMarks, All };

} // namespace

// addColumn() and QFETCH carry the values as meta types. The macro specialises a Qt template, so
// it has to stand at global scope, after the unnamed namespace is closed.
Q_DECLARE_METATYPE(SoundMeasures)
Q_DECLARE_METATYPE(Extra)

class TakeWarningsTest : public QObject
{
    Q_OBJECT

private slots:
    void warns_data()
    {
        QTest::addColumn<QByteArray>("midi");
        QTest::addColumn<SoundMeasures>("measures");
        QTest::addColumn<Extra>("extra");
        QTest::addColumn<QStringList>("kinds");
        QTest::addColumn<QString>("named");     // in every message

        const QByteArray note = singleNoteMidi(69, 0.5);
        QTest::newRow("a plain take") << note << measured(-12) << Extra::None << QStringList() << "";
        QTest::newRow("silent") << note << measured(minusInfinity) << Extra::None << QStringList{"silent"} << "out.wav";
        // -100 dB is an amplitude of 1e-5, less than half a 16-bit step (1.53e-5). A finite peak
        // can therefore still count as silence.
        QTest::newRow("quieter than 16 bits hold") << note << measured(-100) << Extra::None << QStringList{"silent"}
                                                   << "song.mid";
        // The measures are those of the "silent" row and only the music differs: silence is worth
        // a warning only when there was something to play.
        QTest::newRow("silent, and nothing to play") << silentMidi() << measured(minusInfinity) << Extra::None
                                                     << QStringList() << "";
        QTest::newRow("not measured") << note << SoundMeasures{} << Extra::None << QStringList() << "";
        QTest::newRow("clipped") << note << measured(2.5, 40) << Extra::None << QStringList{"clipped"} << "out.wav";
        QTest::newRow("past full scale, kept in floats") << note << keptInFloats(measured(2.5, 40)) << Extra::None
                                                         << QStringList{"over-full-scale"} << "out.wav";
        QTest::newRow("voices") << note << measured(-12, 0, 7) << Extra::None << QStringList{"voices"} << "song.mid";
        QTest::newRow("an End of Track not followed") << note << measured(-12) << Extra::EndOfTrack
                                                      << QStringList{"end-of-track"} << "song.mid";
        QTest::newRow("a preset played by another") << note << measured(-12) << Extra::MissingPreset
                                                    << QStringList{"missing-presets"} << "Flute";
        // Both warnings are expected here: the missing preset explains the silence but does not
        // replace its warning.
        QTest::newRow("a preset no soundfont has, silent") << note << measured(minusInfinity) << Extra::SilentPreset
                                                           << QStringList{"missing-presets", "silent"} << "song.mid";
        QTest::newRow("a damaged file") << note << measured(-12) << Extra::Damaged << QStringList{"damaged"}
                                        << "song.mid";
        QTest::newRow("no loop marked") << note << measured(-12) << Extra::NoLoop << QStringList{"no-loop"}
                                        << "song.mid";
        QTest::newRow("loudness held by the ceiling") << note << measured(-1) << Extra::Loudness
                                                      << QStringList{"loudness-not-reached"} << "out.wav";
        QTest::newRow("tags left out") << note << measured(-12) << Extra::Tags << QStringList{"tags-left-out"}
                                       << "out.wav";
        QTest::newRow("stems asked of the device") << note << measured(-12) << Extra::Stems
                                                   << QStringList{"stems-not-made"} << "";
        // The fade is 30 s against a file of 1.5 s. The peak of -60 dB is low but must not count
        // as silent.
        QTest::newRow("a fade longer than the file") << note << measured(-60) << Extra::Fade
                                                     << QStringList{"fade-too-long"} << "out.wav";
        QTest::newRow("a fade within the file") << note << measured(-12) << Extra::ShortFade << QStringList() << "";
        QTest::newRow("a loop's end past the music") << note << measured(-12) << Extra::LoopPastEnd
                                                     << QStringList{"loop-past-end"} << "song.mid";
        // The message has to give the start of the loop that was used, 0.5 s, with two decimals.
        QTest::newRow("loop marks that cannot count") << note << measured(-12) << Extra::OddMarks
                                                      << QStringList{"loop-marks-ignored"} << "0.50";
        // "silent" and "over-full-scale" are left out because the measures here are loud and not
        // kept in floats. A new kind of warning that can occur with these needs its place in this
        // list and its fact set in warns().
        QTest::newRow("all at once, in order")
            << note << measured(3, 1, 2) << Extra::All
            << QStringList{"damaged", "missing-presets", "clipped", "voices", "end-of-track", "no-loop",
                           "loudness-not-reached", "tags-left-out", "stems-not-made", "fade-too-long",
                           "loop-past-end", "loop-marks-ignored"}
            << "";
    }

    // Starts from facts with nothing wrong and adds what the row's Extra names, or nearly
    // everything for All. SilentPreset stays out of All, as it would contradict the preset that
    // was replaced, and so does ShortFade, which would overwrite the long fade.
    void warns()
    {
        QFETCH(QByteArray, midi);
        QFETCH(SoundMeasures, measures);
        QFETCH(Extra, extra);
        QFETCH(QStringList, kinds);
        QFETCH(QString, named);
        const bool all = extra == Extra::All;
        const Music music = musicOf(midi, all || extra == Extra::Damaged ? QStringLiteral("song.mid is damaged") : QString(),
                                    all || extra == Extra::EndOfTrack ? QStringLiteral("song.mid ends late") : QString());
        WarningFacts facts;
        // Only a pointer is stored, so the music must outlive the facts and the call to
        // takeWarnings().
        facts.music = &music;
        facts.mainFile = "out.wav";
        facts.measures = measures;
        if (all || extra == Extra::MissingPreset)
            facts.missingPresets.push_back(MissingPreset{5, 73, MissingPreset::Played{0, 73, "Flute"}});
        if (extra == Extra::SilentPreset) {
            // Without a substitute no note sounds, so the two facts are set together.
            facts.missingPresets.push_back(MissingPreset{5, 73, std::nullopt});
            facts.anyNotePlayed = false;
        }
        facts.loopMissing = all || extra == Extra::NoLoop;
        facts.stemsNotMade = all || extra == Extra::Stems;
        if (all || extra == Extra::Loudness)
            facts.loudnessNotice = QStringLiteral("out.wav is quieter than its target");
        if (all || extra == Extra::Tags)
            facts.tagsNotice = QStringLiteral("out.wav has no title");
        // Set for every row, as the fades are judged against it: 1 s fits into 1.5 s, 30 s does
        // not.
        facts.fileSeconds = 1.5;
        if (all || extra == Extra::Fade)
            facts.fadeSeconds = 30;
        if (extra == Extra::ShortFade)
            facts.fadeSeconds = 1;
        if (all || extra == Extra::LoopPastEnd)
            facts.loopPastMusicSeconds = 44;
        if (all || extra == Extra::OddMarks) {
            facts.ignoredLoopMarks = 2;
            facts.loopUsed = true;
            facts.loopFromSeconds = 0.5;
            facts.loopToSeconds = 1.0;
        }
        const QList<TakeWarning> warnings = takeWarnings(facts);
        // QCOMPARE leaves the function when it fails, so the messages are looked at only once the
        // kinds are right.
        QCOMPARE(kindsOf(warnings), kinds);
        for (const TakeWarning &warning : warnings)
            QVERIFY2(warning.message.contains(named), qPrintable(warning.message));
    }

    // The figures of a take as its file holds them: scaled by the gain
    // normalising applied (a clipped take clips no more), an integer file's
    // peak at most full scale, a float file's as it is (and what passes full
    // scale kept); a file whose samples all round to zero, or decode to
    // zero, has neither peak nor loudness.
    void figuresAsWritten_data()
    {
        QTest::addColumn<FileFormat>("format");
        QTest::addColumn<double>("amplitude");       // of the sine rendered
        QTest::addColumn<bool>("normalize");
        QTest::addColumn<double>("gainDb");
        QTest::addColumn<double>("decodedPeak");     // -1: not a lossy file
        QTest::addColumn<double>("peakDb");          // -infinity: no peak
        QTest::addColumn<bool>("clips");

        // About 3.52 dB, the peak of a sine of amplitude 1.5. The expected peaks below are this
        // plus the gain: -1 - 3.52 = -4.52 dB of gain brings it to -1 dB, and -12 dB of gain to
        // about -8.48 dB.
        const double rendered = 20 * std::log10(1.5);
        QTest::newRow("16-bit, as rendered") << FileFormat::Wav16 << 1.5 << false << 0.0 << -1.0 << 0.0 << true;
        // The float file keeps the 3.52 dB that the 16-bit row cuts to 0, yet its samples past
        // full scale are still counted.
        QTest::newRow("float, as rendered") << FileFormat::WavFloat32 << 1.5 << false << 0.0 << -1.0 << rendered << true;
        QTest::newRow("normalised to the peak") << FileFormat::Wav16 << 1.5 << true << -1.0 - rendered << -1.0 << -1.0 << false;
        QTest::newRow("to a loudness target") << FileFormat::Flac24 << 1.5 << true << -12.0 << -1.0 << rendered - 12.0 << false;
        // Half a 16-bit step is 1.53e-5, half a 24-bit one 5.96e-8.
        QTest::newRow("16-bit, below half a step") << FileFormat::Wav16 << 1.5e-5 << false << 0.0 << -1.0 << minusInfinity
                                                   << false;
        // The expected peak is that of the sine, about -90.46 dB, not of the rounded step: that
        // lies some 0.15 dB higher, outside the tolerance of 0.01 dB.
        QTest::newRow("16-bit, one step") << FileFormat::Wav16 << 3.0e-5 << false << 0.0 << -1.0 << 20 * std::log10(3.0e-5)
                                          << false;
        QTest::newRow("24-bit, below half a step") << FileFormat::Flac24 << 3.0e-8 << false << 0.0 << -1.0 << minusInfinity
                                                   << false;
        // The amplitude that vanishes in 24 bits survives here, at about -150.5 dB.
        QTest::newRow("float, as small") << FileFormat::WavFloat32 << 3.0e-8 << false << 0.0 << -1.0
                                         << 20 * std::log10(3.0e-8) << false;
        // The decoded peak of 0 decides, although the meter itself was fed a sine that is not
        // zero.
        QTest::newRow("Ogg that decodes to zeros") << FileFormat::OggVorbis << 3.0e-8 << false << 0.0 << 0.0 << minusInfinity
                                                   << false;
    }

    // Feeds the meter a sine as rendered, before any gain, and lets measuresAsWritten() derive the
    // file's figures from it. No audio file is written.
    void figuresAsWritten()
    {
        QFETCH(FileFormat, format);
        QFETCH(double, amplitude);
        QFETCH(bool, normalize);
        QFETCH(double, gainDb);
        QFETCH(double, decodedPeak);
        QFETCH(double, peakDb);
        QFETCH(bool, clips);
        LoudnessMeter meter(2, 44100);
        // Two seconds of interleaved stereo: 176400 values, 88200 frames.
        std::vector<float> samples(44100 * 2 * 2);
        // The integer division i / 2 gives both channels of a frame the same time. At 1000 Hz some
        // sample falls within 0.004 rad of the crest, so the sampled peak matches the amplitude
        // far more closely than the 0.01 dB allowed.
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = float(amplitude * std::sin(2 * M_PI * 1000.0 * double(i / 2) / 44100));
        meter.add(samples.data(), samples.size() / 2);
        SoundSettings sound;
        sound.fileFormat = format;
        sound.normalize = normalize;
        const SoundMeasures figures = measuresAsWritten(meter, 0, gainDb, sound, decodedPeak);
        if (std::isinf(peakDb)) {
            QCOMPARE(figures.peakDb, minusInfinity);
            QCOMPARE(figures.loudness, minusInfinity);
        } else {
            QVERIFY2(std::fabs(figures.peakDb - peakDb) < 0.01, qPrintable(QString::number(figures.peakDb)));
            // A sine too quiet for the meter may have a loudness of minus infinity on both sides.
            // Their difference is then NaN, which fails any comparison, so that case is accepted
            // separately.
            QVERIFY(std::fabs(figures.loudness - (meter.integratedLoudness() + gainDb)) < 1e-9
                    || (std::isinf(figures.loudness) && std::isinf(meter.integratedLoudness())));
        }
        // Only whether samples clip is checked, not how many. With -4.52 dB of gain the amplitude
        // of 1.5 becomes about 0.89, so the count must fall to zero.
        QCOMPARE(figures.clippedSamples > 0, clips);
        QCOMPARE(figures.keepsOverFullScale, format == FileFormat::WavFloat32 || format == FileFormat::OggVorbis);
        QCOMPARE(figures.gainDb, gainDb);
    }
};

// Needs no display. The class is defined in this source file, so its moc output has to be included
// after it.
QTEST_GUILESS_MAIN(TakeWarningsTest)
#include "tst_takewarnings.moc"
