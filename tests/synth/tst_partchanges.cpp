// The parts of a piece rewritten on their way to the synthesiser: the keys a
// transposition strikes and releases as channels turn into drum channels
// and back, and the instruments chosen held against what the file does to
// them (program changes, bank selects, resets of every module), played
// through the real renderer and synthesiser.
#include "support/MidiWriter.h"
#include "support/OfflineRender.h"
#include "synth/KeyMoves.h"
#include "synth/Synthesizer.h"

#include <QtTest>

using namespace sorvane;

namespace {

// The rows of instrumentsAreHeld expect presets that this font itself must hold: programs 48 and
// 73 of bank 0, and kits 16, 25 and 40 of bank 128. With another font a preset played in their
// stead would fail the comparison even if the parts were held correctly.
const QByteArray fullFont = "/usr/share/sounds/sf2/FluidR3_GM.sf2";     // the GS kits in bank 128

// One step of a channel's notes, and the keys it reaches.
enum class Step { StrikeMelodic, StrikeDrums, Release, Touch };
// A row is a list of these, run in order on one KeyMoves, so what a step expects depends on the
// strikes and releases before it.
struct KeyStep
{
    // Only the two strikes say whether the channel plays drums at that moment. A release or a
    // touch carries no such flag, so its keys must come from what was struck.
    Step step;
    int channel;
    int key;
    // Compared as an ordered list: where one written key was struck twice, the earlier strike's
    // key comes first.
    QList<int> keys;        // struck (none: left out), or released or touched
};

// Puts the count of the bytes after F0 behind F0, as a MIDI file requires. The six bytes of the GM
// reset become F0 05 7E 7F 09 01 F7. The message needs at least its F0, since the count is its
// size less one.
QByteArray inFile(const QByteArray &message)
{
    return message.left(1) + variableLength(quint32(message.size() - 1)) + message.mid(1);
}

enum class Reset { Gm, Gs, Xg };

QByteArray resetMessage(Reset reset)
{
    switch (reset) {
    case Reset::Gm: return inFile(bytesOf({0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}));
    case Reset::Gs: return inFile(bytesOf({0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7}));
    case Reset::Xg: break;
    }
    return inFile(bytesOf({0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7}));
}

// GS "use for rhythm part" of a channel from 0 (its part: 1 to 9 for the
// first nine, 0 for channel 10, A to F for 11 to 16).
QByteArray rhythmPart(int channel, bool drums)
{
    // Channel 2 is part 3 and channel 9 is part 0. From channel 10 on the numbers agree again,
    // because channel 9 has dropped out of the count.
    const int part = channel == 9 ? 0 : channel < 9 ? channel + 1 : channel;
    // The checksum brings address and data bytes up to a multiple of 128. For channel 2 switched
    // on, 0x40 + 0x13 + 0x15 + 1 is 105, so the checksum is 23. The outer remainder would turn 128
    // into 0, as a data byte must stay below 128.
    const int sum = 0x40 + (0x10 | part) + 0x15 + int(drums);
    return inFile(bytesOf({0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x10 | part, 0x15, int(drums), (128 - sum % 128) % 128, 0xF7}));
}

// What a file does to a channel's instrument before its note, in order.
struct Doing
{
    // The kind decides which fields count: Program reads number, Controller reads number and
    // value, and Message reads only the bytes.
    enum Kind { Program, Controller, Message } kind;
    int number = 0;
    int value = 0;
    QByteArray message;
};
Doing program(int number) { return {Doing::Program, number, 0, {}}; }
// Controller 0 is the high byte of a bank select. The low byte (controller 32) is not sent by
// these cases.
Doing bankSelect(int msb) { return {Doing::Controller, 0, msb, {}}; }
Doing message(const QByteArray &bytes) { return {Doing::Message, 0, 0, bytes}; }

// The doings on channel, a tick apart, then one short note.
QByteArray instrumentMidi(int channel, const QList<Doing> &doings)
{
    MidiWriter writer;
    const int track = writer.addTrack();
    int tick = 0;
    for (const Doing &doing : doings) {
        // A Message is written as it stands, so it must already have its length in it, as
        // resetMessage and rhythmPart return it.
        if (doing.kind == Doing::Program)
            writer.program(track, tick, channel, doing.number);
        else if (doing.kind == Doing::Controller)
            writer.raw(track, tick, bytesOf({0xB0 | channel, doing.number, doing.value}));
        else
            writer.raw(track, tick, doing.message);
        // A tick of its own for each doing keeps their order plain. With two doings at ticks 0 and
        // 1, the note starts at tick 12 and ends at 102.
        tick += 1;
    }
    writer.noteOn(track, tick + 10, channel, 60);
    writer.noteOff(track, tick + 100, channel, 60);
    return writer.bytes();
}

// Starts from default settings and lets change edit only the parts, so a row shows just what it
// holds.
SoundSettings partsOf(SoundMode mode, const std::function<void(PieceParts &)> &change)
{
    SoundSettings sound;
    sound.soundFonts = {fullFont};
    sound.mode = mode;
    change(sound.parts);
    return sound;
}

} // namespace

// QFETCH and addColumn need these types known to Qt's meta-type system, and the macro must stand
// outside any namespace.
Q_DECLARE_METATYPE(QList<KeyStep>)
Q_DECLARE_METATYPE(SoundSettings)

class PartChangesTest : public QObject
{
    Q_OBJECT

private slots:
    void keysAreMovedAndReleasedAsStruck_data()
    {
        QTest::addColumn<int>("semitones");
        QTest::addColumn<QList<KeyStep>>("steps");
        using S = Step;
        // The second release finds nothing left, as the first one used up the strike.
        QTest::newRow("an octave up") << 12 << QList<KeyStep>{
            {S::StrikeMelodic, 0, 60, {72}}, {S::Release, 0, 60, {72}}, {S::Release, 0, 60, {}}};
        QTest::newRow("drums as written") << 12 << QList<KeyStep>{
            {S::StrikeDrums, 9, 36, {36}}, {S::Release, 9, 36, {36}}};
        // Key 60 was struck as a melodic note, so it is released at 72 although the channel has
        // since played drums. Key 64, struck as a drum, is released unmoved.
        QTest::newRow("drums from the note-on to the note-off") << 12 << QList<KeyStep>{
            {S::StrikeMelodic, 2, 60, {72}}, {S::StrikeDrums, 2, 64, {64}}, {S::Release, 2, 60, {72}},
            {S::Release, 2, 64, {64}}};
        // Both strikes were written as key 60 but sound as 67 and 60. A single release gives back
        // both, and the next one finds none.
        QTest::newRow("one key struck both ways") << 7 << QList<KeyStep>{
            {S::StrikeMelodic, 2, 60, {67}}, {S::StrikeDrums, 2, 60, {60}}, {S::Release, 2, 60, {67, 60}},
            {S::Release, 2, 60, {}}};
        // 116 + 12 is 128, one above the highest key, so nothing is struck and nothing is there to
        // release; 115 + 12 is 127 and still fits.
        QTest::newRow("moved above 127") << 12 << QList<KeyStep>{
            {S::StrikeMelodic, 0, 116, {}}, {S::Release, 0, 116, {}}, {S::StrikeMelodic, 0, 115, {127}}};
        // The same limit at the other end: 23 - 24 is -1 and is left out, 24 - 24 is 0 and sounds.
        QTest::newRow("moved below 0") << -24 << QList<KeyStep>{
            {S::StrikeMelodic, 0, 23, {}}, {S::Release, 0, 23, {}}, {S::StrikeMelodic, 0, 24, {0}}};
        QTest::newRow("aftertouch follows its note") << -5 << QList<KeyStep>{
            {S::StrikeMelodic, 0, 60, {55}}, {S::Touch, 0, 60, {55}}, {S::Release, 0, 60, {55}},
            {S::Touch, 0, 60, {}}};
        QTest::newRow("channels apart") << 12 << QList<KeyStep>{
            {S::StrikeMelodic, 0, 60, {72}}, {S::Release, 1, 60, {}}, {S::Release, 0, 60, {72}}};
        QTest::newRow("not moved") << 0 << QList<KeyStep>{
            {S::StrikeMelodic, 0, 127, {127}}, {S::Release, 0, 127, {127}}};
    }

    void keysAreMovedAndReleasedAsStruck()
    {
        QFETCH(int, semitones);
        QFETCH(QList<KeyStep>, steps);
        KeyMoves moves(semitones);
        for (const KeyStep &step : steps) {
            QList<int> keys;
            if (step.step == Step::StrikeMelodic || step.step == Step::StrikeDrums) {
                // An empty optional means that the moved key lies outside 0 to 127; the list then
                // stays empty, as the row expects.
                if (const std::optional<int> key = moves.strike(step.channel, step.key, step.step == Step::StrikeDrums))
                    keys << *key;
            } else {
                // The struck keys are read before release, which makes the note forgotten. A touch
                // only reads them, so the note stays held for its later release.
                for (int key : moves.struck(step.channel, step.key))
                    keys << key;
                if (step.step == Step::Release)
                    moves.release(step.channel, step.key);
            }
            QCOMPARE(keys, step.keys);
        }
    }

    // The preset a channel plays once the file has done all it does to it.
    void instrumentsAreHeld_data()
    {
        QTest::addColumn<int>("channel");
        QTest::addColumn<QByteArray>("midi");
        QTest::addColumn<SoundSettings>("sound");
        QTest::addColumn<int>("bank");
        QTest::addColumn<int>("program");
        // The program is set per channel, here channel 0, while the drum kit applies to whichever
        // channels play drums.
        const auto strings = [](PieceParts &parts) { parts.program[0] = 48; };
        const auto brushes = [](PieceParts &parts) { parts.drumKit = 40; };
        const auto nothing = [](PieceParts &) {};
        QTest::newRow("a program change") << 0 << instrumentMidi(0, {program(73)}) << partsOf(SoundMode::Auto, strings)
                                          << 0 << 48;
        QTest::newRow("a bank select") << 0 << instrumentMidi(0, {bankSelect(8), program(73)})
                                       << partsOf(SoundMode::Gs, strings) << 0 << 48;
        // The reset follows the program change, and nothing after it in the file chooses a program
        // again, so only the held part can bring back 48.
        for (const auto &[name, reset] : {std::pair{"GM", Reset::Gm}, std::pair{"GS", Reset::Gs}, std::pair{"XG", Reset::Xg}})
            QTest::newRow(qPrintable(QStringLiteral("a %1 reset").arg(QLatin1String(name))))
                << 0 << instrumentMidi(0, {program(73), message(resetMessage(reset))})
                << partsOf(SoundMode::Auto, strings) << 0 << 48;
        // Bank 127 would turn the channel to drums in XG. The held program keeps it in bank 0, and
        // instrumentsAreHeld also checks that it does not count as a drum channel.
        QTest::newRow("XG makes it a drum channel") << 0 << instrumentMidi(0, {bankSelect(127), program(0)})
                                                    << partsOf(SoundMode::Xg, strings) << 0 << 48;
        QTest::newRow("a drum channel's kit") << 9 << instrumentMidi(9, {program(0)})
                                              << partsOf(SoundMode::Auto, [](PieceParts &parts) { parts.program[9] = 25; })
                                              << 128 << 25;
        QTest::newRow("kit of channel 10") << 9 << instrumentMidi(9, {program(16)}) << partsOf(SoundMode::Auto, brushes)
                                           << 128 << 40;
        QTest::newRow("kit after a GS reset") << 9 << instrumentMidi(9, {program(16), message(resetMessage(Reset::Gs))})
                                              << partsOf(SoundMode::Auto, brushes) << 128 << 40;
        QTest::newRow("kit of a GS rhythm part") << 2 << instrumentMidi(2, {message(rhythmPart(2, true))})
                                                 << partsOf(SoundMode::Gs, brushes) << 128 << 40;
        QTest::newRow("kit of GM2's drum bank") << 2 << instrumentMidi(2, {bankSelect(120), program(0)})
                                                << partsOf(SoundMode::Gm2, brushes) << 128 << 40;
        QTest::newRow("kit of XG's drum bank") << 2 << instrumentMidi(2, {bankSelect(127), program(0)})
                                               << partsOf(SoundMode::Xg, brushes) << 128 << 40;
        QTest::newRow("a melodic channel keeps its own") << 0 << instrumentMidi(0, {program(73)})
                                                         << partsOf(SoundMode::Auto, brushes) << 0 << 73;
        // Once the rhythm part is off, the chosen kit must let go of the channel, so that the
        // file's own program 73 plays.
        QTest::newRow("back from a rhythm part") << 2 << instrumentMidi(2, {message(rhythmPart(2, true)), message(rhythmPart(2, false)), program(73)})
                                                 << partsOf(SoundMode::Gs, brushes) << 0 << 73;
        QTest::newRow("unchanged") << 9 << instrumentMidi(9, {program(16)}) << partsOf(SoundMode::Auto, nothing) << 128 << 16;
    }

    void instrumentsAreHeld()
    {
        QFETCH(int, channel);
        QFETCH(QByteArray, midi);
        QFETCH(SoundSettings, sound);
        QFETCH(int, bank);
        QFETCH(int, program);
        // Each row gets a fresh synthesiser, so no preset left by an earlier row can make it pass.
        Synthesizer synthesizer(sound.soundFonts);
        renderOffline(synthesizer, parsed(midi), 2, sound);
        // Read after the render, so it shows what the channel ended on.
        const Synthesizer::ChannelPreset played = synthesizer.channelPreset(channel);
        QVERIFY(played.found);
        QCOMPARE(played.playedBank, bank);
        QCOMPARE(played.playedProgram, program);
        QCOMPARE(synthesizer.playsDrums(channel), bank == Synthesizer::drumBank);
    }

    // An organ's note struck on a melodic channel, its channel a drum
    // channel by its note-off: released all the same, the take ends.
    void noteEndsAfterItsChannelTurnsToDrums()
    {
        MidiWriter writer;
        const int track = writer.addTrack();
        writer.program(track, 0, 2, 16);
        writer.noteOn(track, 10, 2, 60);
        // Falls between the note-on at tick 10 and the note-off at 0.5 s. The note sounds as key
        // 72 because of the transposition; a note-off taken as an unmoved drum key 60 would leave
        // 72 sounding.
        writer.raw(track, ticksFor(0.3), rhythmPart(2, true));
        writer.noteOff(track, ticksFor(0.5), 2, 60);
        SoundSettings sound;
        sound.parts.transpose = 12;
        Synthesizer synthesizer(fullFont);
        const WavContents played = renderOffline(synthesizer, parsed(writer.bytes()), 20, sound);
        // An organ does not die away while its key is held, so a missed release shows as a take
        // that runs on.
        QVERIFY2(played.seconds() < 3, qPrintable(QString::number(played.seconds())));
        // Guards against passing with silence: there must be sound later than a quarter of a
        // second in.
        QVERIFY(lastSoundFrame(played) > played.sampleRate / 4);
    }
};

QTEST_MAIN(PartChangesTest)
#include "tst_partchanges.moc"
