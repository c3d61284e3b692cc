// A part of a piece and the piece at another tempo, rendered offline as a
// take renders them, against the whole piece rendered as it always is.
#include "midi/MusicRange.h"
#include "support/MidiWriter.h"
#include "support/OfflineRender.h"
#include "synth/Synthesizer.h"

#include <QtTest>
#include <cmath>

using namespace sorvane;

namespace {

constexpr int rate = 44100;

// A piano piece with its program chosen and its pedal held before the part
// at rest + 2 s, a chord held across it, a pitch bend, then a melody;
// through the chorus when asked; the second channel plays program second
// (a violin, or strings that send to the chorus of their own); a string
// note held through the rest when asked.
QByteArray pedalMidi(double rest, bool chorus, int second, bool holdThroughRest)
{
    MidiWriter writer;
    const int track = writer.addTrack();
    const auto ticksFor = [rest](double seconds) { return ::ticksFor(rest + seconds); };
    writer.program(track, 0, 0, 1);
    if (chorus)
        for (int channel : {0, 1})
            writer.raw(track, 0, bytesOf({0xB0 | channel, 93, 100}));
    writer.raw(track, ticksFor(0.2), bytesOf({0xB0, 64, 127}));
    writer.raw(track, ticksFor(0.3), bytesOf({0xE1, 0x00, 0x48}));
    writer.program(track, ticksFor(0.3), 1, second);
    for (int note : {48, 55, 64}) {
        writer.noteOn(track, ticksFor(1.2), 0, note, 90);
        writer.noteOff(track, ticksFor(1.6), 0, note);    // held on by the pedal
    }
    writer.noteOn(track, ticksFor(1.5), 1, 67);
    writer.noteOff(track, ticksFor(3.4), 1, 67);
    for (int i = 0; i < 6; ++i) {
        writer.noteOn(track, ticksFor(2.2 + 0.25 * i), 0, 72 + i, 80);
        writer.noteOff(track, ticksFor(2.4 + 0.25 * i), 0, 72 + i);
    }
    writer.raw(track, ticksFor(3.8), bytesOf({0xB0, 64, 0}));
    // Through the rest, a string note held from the start.
    if (holdThroughRest) {
        writer.program(track, 0, 2, 48);
        writer.noteOn(track, 0, 2, 60, 70);
        writer.noteOff(track, ticksFor(3.0), 2, 60);
    }
    return writer.bytes();
}

double rms(const std::vector<int16_t> &samples, size_t from, size_t to)
{
    double sum = 0;
    for (size_t i = from; i < to; ++i)
        sum += double(samples[i]) * samples[i];
    return std::sqrt(sum / double(std::max<size_t>(to - from, 1)));
}

// The lowest strong frequency of a stretch, by counting zero crossings.
double crossingsPerSecond(const std::vector<int16_t> &samples, size_t from, size_t to)
{
    int crossings = 0;
    for (size_t i = from + 2; i < to; i += 2)
        crossings += (samples[i - 2] < 0) != (samples[i] < 0);
    return crossings / (double(to - from) / 2 / rate);
}

} // namespace

class PartRenderTest : public QObject
{
    Q_OBJECT

private slots:
    void partSoundsAsTheWhole_data()
    {
        QTest::addColumn<double>("rest");
        QTest::addColumn<double>("from");
        QTest::addColumn<bool>("chorus");
        QTest::addColumn<int>("program");
        QTest::addColumn<bool>("holdThroughRest");
        QTest::addColumn<bool>("clip");
        QTest::newRow("in the pedal, across a chord") << 0.0 << 2.0 << false << 40 << false << false;
        QTest::newRow("not on a block") << 0.0 << 2.013 << false << 40 << false << false;
        // Past the period of the reverb's clock (16 s at 44100 Hz), and of
        // the chorus's (80 s).
        // A note held for 19 s across the part's start: the voices have the
        // whole piece's history.
        QTest::newRow("after a long rest") << 17.5 << 19.5 << false << 40 << true << false;
        QTest::newRow("through the chorus, after a longer rest") << 81.0 << 83.0 << true << 40 << true << false;
        // The soundfont's strings send to the chorus of their own, controller
        // 93 or not.
        QTest::newRow("strings' own chorus, after a longer rest") << 41.0 << 43.0 << false << 48 << true << false;
        // A clip plays only the music just before it: its notes still land on
        // the whole piece's frames, its effects on the whole piece's clocks.
        QTest::newRow("clip, in the pedal") << 0.0 << 2.0 << false << 40 << false << true;
        QTest::newRow("clip, not on a block") << 0.0 << 2.013 << false << 40 << false << true;
        QTest::newRow("clip, within a second") << 7.37 << 9.37 << false << 40 << false << true;
        QTest::newRow("clip, after a long rest") << 23.71 << 25.71 << false << 40 << false << true;
        QTest::newRow("clip, through the chorus") << 23.71 << 25.71 << true << 40 << false << true;
        QTest::newRow("clip, strings' own chorus, after a longer rest") << 61.3 << 63.3 << false << 48 << false << true;
    }

    // From its first second on, the part holds what the whole render holds
    // from its start on, within -60 dB of the music's loudness.
    void partSoundsAsTheWhole()
    {
        QFETCH(double, rest);
        QFETCH(double, from);
        QFETCH(bool, chorus);
        QFETCH(int, program);
        QFETCH(bool, holdThroughRest);
        QFETCH(bool, clip);
        const auto whole = parsed(pedalMidi(rest, chorus, program, holdThroughRest));
        MusicSpan span;
        span.fromSeconds = from;
        span.ofClips = clip;
        // Each on a synthesiser of its own, as each take has.
        Synthesizer first, second;
        const WavContents all = renderOffline(first, whole);
        const WavContents part = renderOffline(second, playedMusic(whole, span, "pedal.mid"));
        const size_t offset = size_t(std::llround(from * rate)) * 2;
        const size_t length = std::min(part.samples.size(), all.samples.size() - offset);
        QVERIFY(length > size_t(2 * rate * 2));
        double difference = 0;
        for (size_t i = rate * 2; i < length; ++i) {
            const double d = double(part.samples[i]) - all.samples[offset + i];
            difference += d * d;
        }
        difference = std::sqrt(difference / double(length - rate * 2));
        const double music = rms(all.samples, offset, offset + length);
        QVERIFY(music > 100);
        const double db = 20 * std::log10(std::max(difference, 1e-9) / music);
        QVERIFY2(db <= -60, qPrintable(QString::number(db)));
        qInfo("%.1f dB", db);
    }

    // Half the tempo: twice as long to within a block, at the same pitch.
    void halfTempo()
    {
        const QByteArray midi = singleNoteMidi(69, 1.0, 73);
        const auto whole = parsed(midi);
        MusicSpan span;
        span.tempoPercent = 50;
        const auto slow = playedMusic(whole, span, "a.mid");
        QVERIFY(std::llabs(slow->lengthFrames() - 2 * whole->lengthFrames()) <= 1024);
        Synthesizer synthesizer;
        const WavContents normal = renderOffline(synthesizer, whole);
        const WavContents slower = renderOffline(synthesizer, slow);
        const size_t stretch = size_t(rate / 2) * 2;    // half a second from 0.2 s
        const double pitch = crossingsPerSecond(normal.samples, rate / 5 * 2, rate / 5 * 2 + stretch);
        const double slowPitch = crossingsPerSecond(slower.samples, rate / 5 * 2, rate / 5 * 2 + stretch);
        QVERIFY2(std::abs(pitch - slowPitch) < pitch * 0.02, qPrintable(QStringLiteral("%1 %2").arg(pitch).arg(slowPitch)));
        // The tail follows the notes: the slow file is about twice as long.
        QVERIFY(std::abs(slower.seconds() - normal.seconds() - 1.0) < 0.3);
    }
};

QTEST_GUILESS_MAIN(PartRenderTest)
#include "tst_partrender.moc"
