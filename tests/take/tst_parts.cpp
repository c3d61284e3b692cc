// The parts of a piece as the renderer plays them, each against the music
// that it should equal: a transposed piece against the same piece written in
// the other key (drums as they were), a practice mix against the channels
// rendered apart and summed with their gains, an instrument or a kit chosen
// against the piece written with it.
#include "support/Files.h"
#include "support/MidiWriter.h"
#include "support/OfflineRender.h"
#include "support/SoundComparison.h"
#include "support/SoundFontWriter.h"
#include "synth/MidiRenderer.h"
#include "synth/Synthesizer.h"

#include <QtTest>

#include <cmath>
#include <functional>

using namespace sorvane;

namespace {

const QByteArray fullFont = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
constexpr int flute = 0, strings = 1, piano = 2, drums = 9;

QByteArray inFile(const QByteArray &message)
{
    return message.left(1) + variableLength(quint32(message.size() - 1)) + message.mid(1);
}

// GS "use for rhythm part" of channel 3 (part 3).
QByteArray thirdChannelDrums(bool on)
{
    const int sum = 0x40 + 0x13 + 0x15 + int(on);
    return inFile(bytesOf({0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x13, 0x15, int(on), (128 - sum % 128) % 128, 0xF7}));
}

const QByteArray gsReset = inFile(bytesOf({0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7}));

// How the piece is written: its melodic notes shifted by some keys (a note
// shifted outside 0 to 127 left out), and the programs of its channels.
struct Writing
{
    int shift = 0;
    int fluteProgram = 73;
    int drumKit = 0;
    bool fileChangesPrograms = false;   // the programs as the file writes them: the flute 73, kit 0
    bool fluteChangedMidway = false;    // a bank select and another program before the reset
};

// A tune, chords, a piano that turns into a drum part and back, and drums,
// a GS reset near the end: a second and a half.
QByteArray piece(const Writing &writing = {})
{
    MidiWriter writer;
    const int track = writer.addTrack();
    const auto note = [&](int tick, int channel, int key, double seconds, bool melodic = true) {
        const int played = melodic ? key + writing.shift : key;
        if (played < 0 || played > 127)
            return;
        writer.noteOn(track, tick, channel, played, 90);
        writer.noteOff(track, tick + ticksFor(seconds), channel, played);
    };
    const auto programs = [&](int tick) {
        writer.program(track, tick, flute, writing.fileChangesPrograms ? 73 : writing.fluteProgram);
        writer.program(track, tick, strings, 48);
        writer.program(track, tick, piano, 0);
        writer.program(track, tick, drums, writing.fileChangesPrograms ? 0 : writing.drumKit);
    };
    programs(0);
    for (int i = 0; i < 4; ++i)
        note(ticksFor(0.3 * i), flute, 67 + 2 * i, 0.25);
    note(ticksFor(1.25), flute, 118, 0.2);      // out of range an octave up
    note(ticksFor(1.25), flute, 20, 0.2);       // and two octaves down
    note(0, strings, 48, 1.2);
    note(0, strings, 55, 1.2);
    note(ticksFor(0.1), piano, 60, 0.6);        // struck melodic, released as drums
    writer.raw(track, ticksFor(0.4), thirdChannelDrums(true));
    if (writing.drumKit != 0)
        writer.program(track, ticksFor(0.4), piano, writing.drumKit);
    note(ticksFor(0.5), piano, 38, 0.2, false);
    writer.raw(track, ticksFor(0.8), thirdChannelDrums(false));
    note(ticksFor(0.9), piano, 64, 0.3);
    for (int i = 0; i < 6; ++i)
        note(ticksFor(0.25 * i), drums, i % 2 ? 38 : 36, 0.1, false);
    // The file's own choices midway: another bank and program, then a reset
    // and the programs again.
    if (writing.fileChangesPrograms || writing.fluteChangedMidway) {
        writer.raw(track, ticksFor(0.55), bytesOf({0xB0 | flute, 0, 8}));
        writer.program(track, ticksFor(0.55), flute, 74);
    }
    writer.raw(track, ticksFor(1.22), gsReset);
    programs(ticksFor(1.22) + 1);
    return writer.bytes();
}

// The renderer's planes in floats, as a take gets them: the mix first, then
// each channel of stems.
std::vector<std::vector<float>> planes(const QByteArray &midi, const SoundSettings &sound, uint16_t stems = 0)
{
    Synthesizer synthesizer(sound.soundFonts, sound.sampleRate);
    MidiRenderer renderer(synthesizer, parsed(midi), sound, stems);
    std::vector<std::vector<float>> out(size_t(renderer.planes()));
    const size_t plane = size_t(MidiRenderer::blockFrames * MidiRenderer::channels);
    std::vector<float> block(plane * out.size());
    while (!renderer.finished() && out[0].size() < size_t(10 * 44100 * 2)) {
        renderer.renderBlock(block.data());
        for (size_t p = 0; p < out.size(); ++p)
            out[p].insert(out[p].end(), block.begin() + qsizetype(p * plane), block.begin() + qsizetype((p + 1) * plane));
    }
    return out;
}

// How far played is from expected, in dB of expected's power, over the
// length of both: a mix of other channels ends at another time, once its own
// sound has died away.
double floatDifferenceDb(const std::vector<float> &played, const std::vector<float> &expected)
{
    double difference = 0, reference = 0;
    for (size_t i = 0; i < std::min(played.size(), expected.size()); ++i) {
        const double a = i < played.size() ? played[i] : 0;
        const double b = i < expected.size() ? expected[i] : 0;
        difference += (a - b) * (a - b);
        reference += b * b;
    }
    return difference == 0 ? -std::numeric_limits<double>::infinity() : 10 * std::log10(difference / reference);
}

SoundSettings fullSound(const std::function<void(PieceParts &)> &change = {})
{
    SoundSettings sound;
    sound.soundFonts = {fullFont};
    if (change)
        change(sound.parts);
    return sound;
}

} // namespace

Q_DECLARE_METATYPE(std::function<void(PieceParts &)>)
Q_DECLARE_METATYPE(Writing)

class PartsTest : public QObject
{
    Q_OBJECT

    QTemporaryDir dir_;

private slots:
    void transposedPieceIsThePieceWrittenInTheOtherKey_data()
    {
        QTest::addColumn<int>("semitones");
        QTest::newRow("an octave up") << 12;
        QTest::newRow("a fourth down") << -5;
        QTest::newRow("two octaves down") << -24;
    }

    // Sample for sample: every melodic note moved, each drum note (channel
    // 10, and channel 3 while it is a rhythm part) as written.
    void transposedPieceIsThePieceWrittenInTheOtherKey()
    {
        QFETCH(int, semitones);
        const auto transposed = planes(piece(), fullSound([&](PieceParts &parts) { parts.transpose = semitones; }));
        const auto written = planes(piece({semitones}), fullSound());
        QVERIFY(written[0].size() > size_t(44100));
        QVERIFY(transposed[0] == written[0]);
        QVERIFY(transposed[0] != planes(piece(), fullSound())[0]);
    }

    void drumsAreNotTransposed()
    {
        const auto drumsAlone = [](int semitones) {
            return fullSound([semitones](PieceParts &parts) {
                parts.solo = 1u << drums;
                parts.transpose = semitones;
            });
        };
        const std::vector<float> asWritten = planes(piece(), drumsAlone(0))[0];
        // Every melodic note still played: a note left out would change the
        // order FluidSynth sums its voices in, by a rounding.
        QVERIFY(planes(piece(), drumsAlone(7))[0] == asWritten);
        QVERIFY(planes(piece(), drumsAlone(-7))[0] == asWritten);
    }

    // Measured, not compared: a sine of 441 Hz at key 69.
    void transposedNoteSoundsInTheOtherKey_data()
    {
        QTest::addColumn<int>("semitones");
        QTest::addColumn<double>("frequency");
        QTest::newRow("an octave up") << 12 << 882.0;
        QTest::newRow("a fifth up") << 7 << 441.0 * std::pow(2.0, 7.0 / 12.0);
        QTest::newRow("an octave down") << -12 << 220.5;
    }

    void transposedNoteSoundsInTheOtherKey()
    {
        QFETCH(int, semitones);
        QFETCH(double, frequency);
        QVERIFY(dir_.isValid());
        SoundSettings sound;
        sound.soundFonts = {writeFixture(dir_.filePath("sine.sf2"), tinySoundFont()).toLocal8Bit()};
        sound.reverb = false;
        sound.chorus = false;
        sound.parts.transpose = semitones;
        const WavContents played = renderOffline(singleNoteMidi(69, 0.8, 0), sound);
        const double measured = frequencyNear(played, played.sampleRate / 5, played.sampleRate / 2, frequency);
        QVERIFY2(std::abs(centsBetween(measured, frequency)) < 1.0, qPrintable(QString::number(measured)));
    }

    void mixIsTheChannelsWithTheirGains_data()
    {
        QTest::addColumn<std::function<void(PieceParts &)>>("change");
        QTest::addColumn<QList<double>>("gains");      // flute, strings, piano, drums
        QTest::newRow("strings muted") << std::function<void(PieceParts &)>([](PieceParts &p) { p.muted = 1u << strings; })
                                       << QList<double>{1, 0, 1, 1};
        QTest::newRow("flute alone") << std::function<void(PieceParts &)>([](PieceParts &p) { p.solo = 1u << flute; })
                                     << QList<double>{1, 0, 0, 0};
        QTest::newRow("solo less muted") << std::function<void(PieceParts &)>([](PieceParts &p) {
            p.solo = 1u << flute | 1u << drums;
            p.muted = 1u << drums;
        }) << QList<double>{1, 0, 0, 0};
        QTest::newRow("flute 6 dB down") << std::function<void(PieceParts &)>([](PieceParts &p) { p.gainDb[flute] = -6; })
                                         << QList<double>{0.5012, 1, 1, 1};
        QTest::newRow("louder and quieter") << std::function<void(PieceParts &)>([](PieceParts &p) {
            p.gainDb[flute] = 6;
            p.gainDb[drums] = -12;
            p.muted = 1u << piano;
        }) << QList<double>{1.9953, 1, 0, 0.2512};
    }

    void mixIsTheChannelsWithTheirGains()
    {
        QFETCH(std::function<void(PieceParts &)>, change);
        QFETCH(QList<double>, gains);
        const uint16_t apart = 1u << flute | 1u << strings | 1u << piano | 1u << drums;
        const auto channels = planes(piece(), fullSound(), apart);
        std::vector<float> expected(channels[0].size());
        for (size_t plane = 1; plane < channels.size(); ++plane)
            for (size_t i = 0; i < expected.size(); ++i)
                expected[i] += float(gains[qsizetype(plane - 1)]) * channels[plane][i];
        const std::vector<float> mix = planes(piece(), fullSound(change))[0];
        QVERIFY(mix.size() > size_t(44100 * 2));
        QVERIFY2(floatDifferenceDb(mix, expected) <= -80, qPrintable(QString::number(floatDifferenceDb(mix, expected))));
    }

    // No channel heard plays a note: silence, not the whole piece.
    void nothingHeardIsSilent_data()
    {
        QTest::addColumn<std::function<void(PieceParts &)>>("change");
        QTest::newRow("a silent channel alone") << std::function<void(PieceParts &)>([](PieceParts &p) { p.solo = 1u << 4; });
        QTest::newRow("every channel muted") << std::function<void(PieceParts &)>([](PieceParts &p) { p.muted = 0xFFFF; });
        QTest::newRow("the one alone muted") << std::function<void(PieceParts &)>([](PieceParts &p) {
            p.solo = 1u << flute;
            p.muted = 1u << flute;
        });
    }

    void nothingHeardIsSilent()
    {
        QFETCH(std::function<void(PieceParts &)>, change);
        const std::vector<float> mix = planes(piece(), fullSound(change))[0];
        QVERIFY(mix.size() > size_t(44100));
        QVERIFY(std::all_of(mix.begin(), mix.end(), [](float sample) { return sample == 0.0f; }));
    }

    // Each stem scaled as the channel is in the mix, so that they still add
    // up to it.
    void stemsCarryTheirGains()
    {
        const uint16_t apart = 1u << flute | 1u << strings;
        const auto plain = planes(piece(), fullSound(), apart);
        const auto mixed = planes(piece(), fullSound([](PieceParts &p) { p.gainDb[flute] = -6; }), apart);
        QCOMPARE(mixed.size(), size_t(3));
        std::vector<float> scaled = plain[1];
        for (float &sample : scaled)
            sample *= float(std::pow(10.0, -6 / 20.0));
        QVERIFY(floatDifferenceDb(mixed[1], scaled) <= -100);
        QVERIFY(mixed[2] == plain[2]);
    }

    // The instrument chosen, against the piece written with it: the file's
    // own program changes, bank select and reset change nothing.
    void chosenInstrumentsAreThePieceWrittenWithThem_data()
    {
        QTest::addColumn<std::function<void(PieceParts &)>>("change");
        QTest::addColumn<Writing>("writing");
        QTest::newRow("flute as a trumpet") << std::function<void(PieceParts &)>([](PieceParts &p) { p.program[flute] = 56; })
                                            << Writing{0, 56, 0, false};
        QTest::newRow("brushes") << std::function<void(PieceParts &)>([](PieceParts &p) { p.drumKit = 40; })
                                 << Writing{0, 73, 40, false, true};
        QTest::newRow("both, transposed") << std::function<void(PieceParts &)>([](PieceParts &p) {
            p.program[flute] = 56;
            p.drumKit = 25;
            p.transpose = 3;
        }) << Writing{3, 56, 25, false};
    }

    void chosenInstrumentsAreThePieceWrittenWithThem()
    {
        QFETCH(std::function<void(PieceParts &)>, change);
        QFETCH(Writing, writing);
        Writing changedByTheFile;
        changedByTheFile.fileChangesPrograms = true;
        changedByTheFile.fluteChangedMidway = true;
        const std::vector<float> chosen = planes(piece(changedByTheFile), fullSound(change))[0];
        const std::vector<float> written = planes(piece(writing), fullSound())[0];
        QVERIFY(chosen == written);
        QVERIFY(chosen != planes(piece(changedByTheFile), fullSound())[0]);
    }
};

QTEST_MAIN(PartsTest)
#include "tst_parts.moc"
