// How the synthesiser plays what a file asks of a sound module: the mode its
// reset chooses (or the user forces), how bank selects then read, and the
// system exclusive messages acted on. Each file is compared with the same
// music written the plain way, rendered through the real synthesiser.
#include "midi/MidiFile.h"
#include "support/MidiWriter.h"
#include "support/OfflineRender.h"
#include "synth/ChannelInstruments.h"
#include "synth/Synthesizer.h"

#include <QtTest>

#include <functional>

using namespace sorvane;

namespace {

// Rows that need a variation bank use this font. It may be absent: initTestCase then leaves its
// synthesiser null, and the tests that need it skip.
const QByteArray fullFont = "/usr/share/sounds/sf2/FluidR3_GM.sf2";     // holds GS variations (bank 8)

// None stands for no message at all. The device variants differ from Gs and Xg in the device byte
// alone.
enum class Reset { None, Gm, Gm2, Gs, GsDevice1F, GsEveryDevice, Xg, XgDevice13 };

// A system exclusive message (F0 … F7) as a file holds it: its length after F0.
QByteArray inFile(const QByteArray &message)
{
    // The length counts everything after F0, the closing F7 included: the eleven bytes of a GS
    // reset become F0 0A 41 and so on. An empty message must not come here, as its size less one
    // is negative.
    return message.left(1) + variableLength(quint32(message.size() - 1)) + message.mid(1);
}

// The three GS resets share the checksum 0x41, because the device byte is not part of the sum:
// 0x40 + 0x00 + 0x7F + 0x00 is 191, 63 over 128, and 128 - 63 is 65.
QByteArray resetBytes(Reset reset)
{
    switch (reset) {
    case Reset::Gm: return bytesOf({0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7});
    case Reset::Gm2: return bytesOf({0xF0, 0x7E, 0x7F, 0x09, 0x03, 0xF7});
    case Reset::Gs: return bytesOf({0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7});
    case Reset::GsDevice1F: return bytesOf({0xF0, 0x41, 0x1F, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7});
    case Reset::GsEveryDevice: return bytesOf({0xF0, 0x41, 0x7F, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7});
    case Reset::Xg: return bytesOf({0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7});
    case Reset::XgDevice13: return bytesOf({0xF0, 0x43, 0x13, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7});
    case Reset::None: break;
    }
    return {};
}

// Callers test for None first, since it has no bytes to wrap.
QByteArray resetMessage(Reset reset)
{
    return inFile(resetBytes(reset));
}

// A GS data set message (device 0x10) with its checksum.
QByteArray gsDataSet(int address1, int address2, int address3, int value, int device = 0x10)
{
    // Only address and value enter the sum, so device can change freely. For 40 12 15 with value 1
    // the sum is 104 and the checksum 24. The outer remainder turns 128 into 0 when the sum is
    // itself a multiple of 128.
    const int sum = address1 + address2 + address3 + value;
    return inFile(bytesOf({0xF0, 0x41, device, 0x42, 0x12, address1, address2, address3, value, (128 - sum % 128) % 128,
                           0xF7}));
}

// Two notes of one sound on channel 0: what comes before them sets it up.
QByteArray twoNotes(const std::function<void(MidiWriter &, int track)> &setUp, int channel = 0, int firstNote = 60)
{
    // What setUp writes at tick 0 comes before the first note at tick 10. It may also write later
    // events, as resetChoosesTheMode does while the first note sounds. The second note, four
    // semitones higher, shows whether the sound lasts beyond the first.
    MidiWriter writer;
    const int track = writer.addTrack();
    setUp(writer, track);
    writer.noteOn(track, 10, channel, firstNote);
    writer.noteOff(track, ticksFor(0.4), channel, firstNote);
    writer.noteOn(track, ticksFor(0.5), channel, firstNote + 4);
    writer.noteOff(track, ticksFor(0.9), channel, firstNote + 4);
    return writer.bytes();
}

// A bank select alone does not change the sound; it takes effect with the next program change.
// Every caller therefore sends a program change on the same channel right after it.
void selectBank(MidiWriter &writer, int track, int channel, int msb, int lsb)
{
    writer.raw(track, 0, bytesOf({0xB0 | channel, 0, msb}));
    writer.raw(track, 0, bytesOf({0xB0 | channel, 32, lsb}));
}

// Returns an empty string for equal renders, otherwise both lengths and the first index that
// differs. If one render is just the beginning of the other, that index is the shorter length.
QString differs(const WavContents &a, const WavContents &b)
{
    if (a.samples == b.samples)
        return {};
    size_t i = 0;
    // The bound comes first in the condition, so neither render is read past its end.
    while (i < std::min(a.samples.size(), b.samples.size()) && a.samples[i] == b.samples[i])
        ++i;
    return QStringLiteral("%1 and %2 samples, first difference at %3").arg(a.samples.size()).arg(b.samples.size()).arg(i);
}

// Drum keys (bass drum, snare, closed hi-hat, crash) one after another
// from 0.1 s on, after whatever sets the channel up: those before split on
// one channel, the rest on another.
QByteArray drumPattern(int channelBefore, double split, int channelAfter,
                       const std::function<void(MidiWriter &, int track)> &setUp)
{
    // The six keys start at 0.10, 0.25, 0.40, 0.55, 0.70 and 0.85 s. With a split of 0.33 the
    // first two go to channelBefore and the other four to channelAfter.
    MidiWriter writer;
    const int track = writer.addTrack();
    setUp(writer, track);
    int i = 0;
    for (int key : {36, 38, 42, 49, 36, 38}) {
        const double at = 0.1 + 0.15 * i;
        const int channel = at < split ? channelBefore : channelAfter;
        // The note-off uses the channel chosen for its note-on, so a key held across the split
        // still ends on the channel where it began.
        writer.noteOn(track, ticksFor(at), channel, key, 110);
        writer.noteOff(track, ticksFor(at + 0.1), channel, key);
        ++i;
    }
    return writer.bytes();
}

// With a split of 0 no key starts early enough for channelBefore, so the whole pattern is on the
// one channel.
QByteArray drumPattern(int channel, const std::function<void(MidiWriter &, int track)> &setUp)
{
    return drumPattern(channel, 0, channel, setUp);
}

// How a case sends GS "use for rhythm part".
enum class RhythmSwitch { On, OnThenOff, Off };

} // namespace

// Lets these enums be columns of the test tables; the macro has to stand outside the namespaces.
Q_DECLARE_METATYPE(Reset)
Q_DECLARE_METATYPE(RhythmSwitch)
Q_DECLARE_METATYPE(MidiMode)
Q_DECLARE_METATYPE(SoundMode)

class SynthModesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Made once and shared by all cases. The two renders of a comparison come from the same
        // instance, so they differ only by their files and settings.
        defaultSynthesizer_ = std::make_unique<Synthesizer>();
        if (QFile::exists(QString::fromLocal8Bit(fullFont)))
            fullSynthesizer_ = std::make_unique<Synthesizer>(fullFont);
    }

    // The last reset before the first note is the file's mode.
    void resetChoosesTheMode_data()
    {
        QTest::addColumn<QList<Reset>>("before");    // resets before the first note
        QTest::addColumn<Reset>("after");            // one after it
        QTest::addColumn<MidiMode>("mode");
        // Unspecified is expected although the file does hold a system exclusive message, the one
        // written at the start of each case.
        QTest::newRow("none") << QList<Reset>{} << Reset::None << MidiMode::Unspecified;
        QTest::newRow("GM System On") << QList<Reset>{Reset::Gm} << Reset::None << MidiMode::Gm;
        QTest::newRow("GM2 System On") << QList<Reset>{Reset::Gm2} << Reset::None << MidiMode::Gm2;
        QTest::newRow("GS Reset") << QList<Reset>{Reset::Gs} << Reset::None << MidiMode::Gs;
        QTest::newRow("GS Reset, device 0x1F") << QList<Reset>{Reset::GsDevice1F} << Reset::None << MidiMode::Gs;
        QTest::newRow("GS Reset for every device (0x7F)") << QList<Reset>{Reset::GsEveryDevice} << Reset::None
                                                          << MidiMode::Gs;
        QTest::newRow("XG System On") << QList<Reset>{Reset::Xg} << Reset::None << MidiMode::Xg;
        QTest::newRow("XG System On, device 3") << QList<Reset>{Reset::XgDevice13} << Reset::None << MidiMode::Xg;
        // Both resets are at tick 0, so their order in the file decides.
        QTest::newRow("GM then GS: the last") << QList<Reset>{Reset::Gm, Reset::Gs} << Reset::None << MidiMode::Gs;
        // The late reset arrives after the first note has begun and must not change the mode,
        // whether an earlier reset chose one or not.
        QTest::newRow("XG after the first note") << QList<Reset>{} << Reset::Xg << MidiMode::Unspecified;
        QTest::newRow("GS, then XG after the first note") << QList<Reset>{Reset::Gs} << Reset::Xg << MidiMode::Gs;
    }

    void resetChoosesTheMode()
    {
        QFETCH(QList<Reset>, before);
        QFETCH(Reset, after);
        QFETCH(MidiMode, mode);
        const QByteArray file = twoNotes([&](MidiWriter &writer, int track) {
            // Another system exclusive message is no reset.
            writer.raw(track, 0, gsDataSet(0x40, 0x01, 0x30, 0x04));
            for (Reset reset : before)
                writer.raw(track, 0, resetMessage(reset));
            // 0.2 s lies between the start of the first note and its end at 0.4 s.
            if (after != Reset::None)
                writer.raw(track, ticksFor(0.2), resetMessage(after));
        });
        // The mode is found by parsing alone; nothing is rendered here.
        QCOMPARE(parsed(file)->detectedMode, mode);
    }

    // Program 4 after a bank select, in each mode: the variation of bank 8
    // (Detuned EP 1) or the capital sound of bank 0 (E.Piano 1).
    void modeReadsTheBankSelects_data()
    {
        QTest::addColumn<Reset>("reset");
        QTest::addColumn<SoundMode>("chosen");
        QTest::addColumn<int>("msb");
        QTest::addColumn<int>("lsb");
        // The comparison file has no reset and names this bank in its MSB, so the table relies on
        // a file without reset reading its bank there.
        QTest::addColumn<int>("bank");   // the bank that sounds
        // Here the file and its plain counterpart are the same, so the comparison alone proves
        // little. The last check of modeReadsTheBankSelects, that banks 0 and 8 sound different,
        // gives this row its weight.
        QTest::newRow("no reset: GS reads MSB") << Reset::None << SoundMode::Auto << 8 << 0 << 8;
        QTest::newRow("no reset: GS ignores LSB") << Reset::None << SoundMode::Auto << 0 << 8 << 0;
        QTest::newRow("GM ignores bank selects") << Reset::Gm << SoundMode::Auto << 8 << 0 << 0;
        QTest::newRow("GM2 reads MSB and LSB") << Reset::Gm2 << SoundMode::Auto << 0 << 8 << 8;
        // The same number that picks the variation as LSB names another bank as MSB. The font has
        // no such bank, so program 4 of bank 0 plays.
        QTest::newRow("GM2: MSB 8 is another bank, not found") << Reset::Gm2 << SoundMode::Auto << 8 << 0 << 0;
        QTest::newRow("GS Reset reads MSB") << Reset::Gs << SoundMode::Auto << 8 << 0 << 8;
        QTest::newRow("GS Reset of device 0x1F") << Reset::GsDevice1F << SoundMode::Auto << 8 << 0 << 8;
        QTest::newRow("XG reads LSB") << Reset::Xg << SoundMode::Auto << 0 << 8 << 8;
        QTest::newRow("XG ignores MSB 8") << Reset::XgDevice13 << SoundMode::Auto << 8 << 0 << 0;
        // From here on the user's choice goes against what the file says, or fills in where it
        // says nothing, and the choice wins.
        QTest::newRow("GM forced on a GS file") << Reset::Gs << SoundMode::Gm << 8 << 0 << 0;
        QTest::newRow("XG forced on a file without reset") << Reset::None << SoundMode::Xg << 0 << 8 << 8;
        QTest::newRow("GS forced on an XG file") << Reset::Xg << SoundMode::Gs << 0 << 8 << 0;
        QTest::newRow("GS forced on a GM file") << Reset::Gm << SoundMode::Gs << 8 << 0 << 8;
    }

    void modeReadsTheBankSelects()
    {
        QFETCH(Reset, reset);
        QFETCH(SoundMode, chosen);
        QFETCH(int, msb);
        QFETCH(int, lsb);
        QFETCH(int, bank);
        if (!fullSynthesizer_)
            QSKIP("needs FluidR3_GM.sf2 (fluid-soundfont-gm)");
        // The reset has to come first: sent after the bank select and program change it could undo
        // what they chose.
        const QByteArray file = twoNotes([&](MidiWriter &writer, int track) {
            if (reset != Reset::None)
                writer.raw(track, 0, resetMessage(reset));
            selectBank(writer, track, 0, msb, lsb);
            writer.program(track, 0, 0, 4);
        });
        const QByteArray plain = twoNotes([&](MidiWriter &writer, int track) {
            selectBank(writer, track, 0, bank, 0);
            writer.program(track, 0, 0, 4);
        });
        // The forced mode goes only to the file under test; the plain file is rendered with
        // default settings.
        SoundSettings sound;
        sound.mode = chosen;
        const WavContents played = renderOffline(*fullSynthesizer_, parsed(file), 30, sound);
        const WavContents expected = renderOffline(*fullSynthesizer_, parsed(plain), 30);
        QVERIFY2(played.samples == expected.samples, qPrintable(differs(played, expected)));
        // And the two banks do sound apart.
        const QByteArray other = twoNotes([&](MidiWriter &writer, int track) {
            // The rows expect only bank 0 or bank 8, so the other of the two is the contrast.
            // Without this check a synthesiser deaf to every bank select would pass all the rows.
            selectBank(writer, track, 0, bank == 8 ? 0 : 8, 0);
            writer.program(track, 0, 0, 4);
        });
        QVERIFY(renderOffline(*fullSynthesizer_, parsed(other), 30).samples != expected.samples);
    }

    // GS "use for rhythm part" on a channel makes it play like channel 10,
    // at once and after a program change; off again, or off on channel 10,
    // it plays like any other channel; sent while the music plays, it
    // switches the channel there. Only a GS module hears it.
    void rhythmPart_data()
    {
        QTest::addColumn<Reset>("reset");
        QTest::addColumn<int>("device");
        // Parts 1 to 9 are channels 0 to 8, part 0 is channel 9, and A to F are channels 10 to 15.
        // Each row gives both numbers, so the mapping is tested and not computed.
        QTest::addColumn<int>("part");
        QTest::addColumn<int>("channel");   // the part's, counted from 0
        QTest::addColumn<RhythmSwitch>("switching");
        QTest::addColumn<double>("at");     // seconds; the notes begin at 0.1 s
        QTest::addColumn<int>("program");   // a program change after it; -1: none
        // Matters only where the switch comes during the music. With at 0.0 no key starts before
        // the split, so the value is not used.
        QTest::addColumn<bool>("drumsBefore");  // the channel plays like channel 10 before, and after
        QTest::addColumn<bool>("drums");
        const auto on = RhythmSwitch::On;
        const auto onThenOff = RhythmSwitch::OnThenOff;
        const auto off = RhythmSwitch::Off;
        QTest::newRow("part 2, at once") << Reset::None << 0x10 << 2 << 1 << on << 0.0 << -1 << false << true;
        QTest::newRow("part 2, then program 25 (a kit)") << Reset::None << 0x10 << 2 << 1 << on << 0.0 << 25 << false
                                                         << true;
        QTest::newRow("part 2 after a GS Reset") << Reset::Gs << 0x10 << 2 << 1 << on << 0.0 << -1 << false << true;
        QTest::newRow("part A is channel 11, device 0x11") << Reset::None << 0x11 << 0xA << 10 << on << 0.0 << -1
                                                           << false << true;
        QTest::newRow("part F is channel 16, device 0x1F, program 0") << Reset::None << 0x1F << 0xF << 15 << on << 0.0
                                                                       << 0 << false << true;
        QTest::newRow("part 2 for every device (0x7F)") << Reset::None << 0x7F << 2 << 1 << on << 0.0 << -1 << false
                                                        << true;
        QTest::newRow("part 0 off for every device (0x7F)") << Reset::Gs << 0x7F << 0 << 9 << off << 0.0 << -1
                                                            << false << false;
        QTest::newRow("part 9 is channel 9") << Reset::None << 0x10 << 9 << 8 << on << 0.0 << -1 << false << true;
        // On and off are sent at the same tick, and the later one, off, must win.
        QTest::newRow("part 2 on and off") << Reset::None << 0x10 << 2 << 1 << onThenOff << 0.0 << -1 << false << false;
        QTest::newRow("part 2 on and off, then program 40") << Reset::None << 0x10 << 2 << 1 << onThenOff << 0.0 << 40
                                                            << false << false;
        QTest::newRow("part 0 (channel 10) on and off") << Reset::None << 0x10 << 0 << 9 << onThenOff << 0.0 << -1
                                                        << false << false;
        QTest::newRow("part 0 off") << Reset::None << 0x10 << 0 << 9 << off << 0.0 << -1 << false << false;
        QTest::newRow("part 0 off after a GS Reset, then program 40") << Reset::Gs << 0x10 << 0 << 9 << off << 0.0 << 40
                                                                       << false << false;
        // 0.33 s falls inside the second key, struck at 0.25 s and released at 0.35 s. Its
        // note-off thus arrives after the channel has changed, and it must still end as it does in
        // the plain file, where it stays on its old channel.
        QTest::newRow("part 0 off as the music plays") << Reset::Gs << 0x10 << 0 << 9 << off << 0.33 << -1 << true
                                                       << false;
        QTest::newRow("part 2 on as the music plays") << Reset::Gs << 0x10 << 2 << 1 << on << 0.33 << -1 << false
                                                      << true;
        // These last rows send the same message to a module that is not GS. The channel must stay
        // as it was: melodic for channel 1, drums for channel 9.
        QTest::newRow("an XG module does not hear it") << Reset::Xg << 0x10 << 2 << 1 << on << 0.0 << -1 << false
                                                       << false;
        QTest::newRow("nor a GM one") << Reset::Gm << 0x10 << 2 << 1 << on << 0.0 << -1 << false << false;
        QTest::newRow("nor a GM one on channel 10") << Reset::Gm << 0x10 << 0 << 9 << off << 0.0 << -1 << true << true;
    }

    void rhythmPart()
    {
        QFETCH(Reset, reset);
        QFETCH(int, device);
        QFETCH(int, part);
        QFETCH(int, channel);
        QFETCH(RhythmSwitch, switching);
        QFETCH(double, at);
        QFETCH(int, program);
        QFETCH(bool, drumsBefore);
        QFETCH(bool, drums);
        const QByteArray file = drumPattern(channel, [&](MidiWriter &writer, int track) {
            if (reset != Reset::None)
                writer.raw(track, 0, resetMessage(reset));
            const int tick = ticksFor(at);
            // On and OnThenOff send the value 1, Off and OnThenOff the value 0. So OnThenOff sends
            // both, in that order, and Off sends just the second.
            if (switching != RhythmSwitch::Off)
                writer.raw(track, tick, gsDataSet(0x40, 0x10 | part, 0x15, 1, device));
            if (switching != RhythmSwitch::On)
                writer.raw(track, tick, gsDataSet(0x40, 0x10 | part, 0x15, 0, device));
            // Sent after the switch, so the number picks a kit if the channel has become drums and
            // an instrument if not.
            if (program >= 0)
                writer.program(track, tick, channel, program);
        });
        // The same music written plainly: on channel 10, or on channel 1.
        const auto plainChannel = [](bool kit) { return kit ? 9 : 0; };
        // The plain file changes channel where the tested file switches its one channel: for part
        // 0 switched off at 0.33 s, two keys on channel 9 and then four on channel 0.
        const QByteArray plain = drumPattern(plainChannel(drumsBefore), at, plainChannel(drums),
                                             [&](MidiWriter &writer, int track) {
                                                 // Goes to the channel that plays after the switch,
                                                 // at the same tick as in the tested file.
                                                 if (program >= 0)
                                                     writer.program(track, ticksFor(at), plainChannel(drums), program);
                                             });
        const WavContents played = renderOffline(*defaultSynthesizer_, parsed(file), 30);
        const WavContents expected = renderOffline(*defaultSynthesizer_, parsed(plain), 30);
        QVERIFY2(played.samples == expected.samples, qPrintable(differs(played, expected)));
        // And its stem is named after what it plays first.
        if (at > 0)
            return;
        // Left out for a switch during the music, because the plain file then uses two channels
        // while the tested one uses one. Otherwise both sound on a single channel, and the two
        // must name the same instrument, though their channel numbers may differ.
        const std::vector<SoundingChannel> sounding = soundingChannels(*defaultSynthesizer_, *parsed(file), {});
        const std::vector<SoundingChannel> plainSounding = soundingChannels(*defaultSynthesizer_, *parsed(plain), {});
        QCOMPARE(sounding.size(), size_t(1));
        QCOMPARE(sounding.front().instrument, plainSounding.front().instrument);
    }

    // An XG bank select of 127 makes a drum channel; in GS it is a bank the
    // soundfont lacks, and the capital sound plays.
    void xgDrumKit_data()
    {
        QTest::addColumn<Reset>("reset");
        QTest::addColumn<int>("program");
        QTest::addColumn<bool>("drums");
        QTest::newRow("XG, standard kit") << Reset::Xg << 0 << true;
        QTest::newRow("XG, kit 25") << Reset::Xg << 25 << true;
        // The program must then play as a melodic sound, even though the same bank select makes
        // drums in XG.
        QTest::newRow("GS: bank 127 falls back to bank 0") << Reset::Gs << 0 << false;
    }

    void xgDrumKit()
    {
        QFETCH(Reset, reset);
        QFETCH(int, program);
        QFETCH(bool, drums);
        // Channel 3 has no drums of its own, so a kit can only come from the bank select. The
        // reset goes first, since it decides how 127 is read.
        const QByteArray file = drumPattern(3, [&](MidiWriter &writer, int track) {
            writer.raw(track, 0, resetMessage(reset));
            selectBank(writer, track, 3, 127, 0);
            writer.program(track, 0, 3, program);
        });
        // Drums are compared with channel 9, the usual drum channel. The GS case is compared with
        // the same channel 3, with no bank select at all.
        const int plainChannel = drums ? 9 : 3;
        const QByteArray plain = drumPattern(plainChannel, [&](MidiWriter &writer, int track) {
            writer.program(track, 0, plainChannel, program);
        });
        const WavContents played = renderOffline(*defaultSynthesizer_, parsed(file), 30);
        const WavContents expected = renderOffline(*defaultSynthesizer_, parsed(plain), 30);
        QVERIFY2(played.samples == expected.samples, qPrintable(differs(played, expected)));
    }

    // A GS variation sounds where the soundfont has it, else its capital
    // sound (the same program of bank 0).
    void variationOrItsCapital_data()
    {
        QTest::addColumn<bool>("fullFont");   // FluidR3_GM, else the default (no variations)
        QTest::addColumn<int>("msb");
        QTest::addColumn<int>("program");
        // Equal to msb where the font has the variation, 0 where the capital sound has to stand
        // in.
        QTest::addColumn<int>("bank");        // that sounds
        QTest::newRow("default font: no bank 8") << false << 8 << 4 << 0;
        QTest::newRow("Detuned EP 1") << true << 8 << 4 << 8;
        QTest::newRow("Mandolin") << true << 16 << 25 << 16;
        QTest::newRow("no variation 8 of program 0") << true << 8 << 0 << 0;
    }

    void variationOrItsCapital()
    {
        // Inside this test the name means the row's flag and hides the font path declared at the
        // top of the file.
        QFETCH(bool, fullFont);
        QFETCH(int, msb);
        QFETCH(int, program);
        QFETCH(int, bank);
        // Rows on the default font still run when the larger font is not installed.
        if (fullFont && !fullSynthesizer_)
            QSKIP("needs FluidR3_GM.sf2 (fluid-soundfont-gm)");
        Synthesizer &synthesizer = fullFont ? *fullSynthesizer_ : *defaultSynthesizer_;
        // Builds the same GS file for a chosen bank, so the renders compared here differ in the
        // bank select alone.
        const auto notes = [&](int chosenBank) {
            return twoNotes([&](MidiWriter &writer, int track) {
                writer.raw(track, 0, resetMessage(Reset::Gs));
                selectBank(writer, track, 0, chosenBank, 0);
                writer.program(track, 0, 0, program);
            });
        };
        const WavContents played = renderOffline(synthesizer, parsed(notes(msb)), 30);
        const WavContents expected = renderOffline(synthesizer, parsed(notes(bank)), 30);
        QVERIFY2(played.samples == expected.samples, qPrintable(differs(played, expected)));
        // Where msb and bank are equal the comparison above is between two identical files. This
        // check then does the work: the variation must not sound like bank 0. For rows expecting
        // bank 0 it would compare a sound with itself, so it is left out.
        if (bank != 0)
            QVERIFY(renderOffline(synthesizer, parsed(notes(0)), 30).samples != played.samples);
    }

    // Messages the synthesiser does not act on change nothing.
    void unknownMessagesAreSkipped()
    {
        // Both files have the same notes, and the messages stand at tick 0, before the first note,
        // so any effect on the channel would show in the samples.
        const auto music = [](bool withMessages) {
            return twoNotes([&](MidiWriter &writer, int track) {
                if (!withMessages)
                    return;
                // Each message is whole as a file event, with a correct length; it is the content
                // that is short or unknown. The empty one becomes F0 01 F7.
                for (const QByteArray &message :
                     {bytesOf({0xF0, 0x41, 0x10, 0x42, 0xF7}),                    // GS, cut short
                      bytesOf({0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x12, 0xF7}),  // rhythm part without data
                      bytesOf({0xF0, 0x43, 0x10, 0x4C, 0x08, 0x00, 0x07, 0xF7}),  // an XG part parameter, cut
                      bytesOf({0xF0, 0x7D, 0x01, 0x02, 0xF7}),                    // non-commercial
                      bytesOf({0xF0, 0xF7})})                                     // empty
                    writer.raw(track, 0, inFile(message));
            });
        };
        const WavContents played = renderOffline(*defaultSynthesizer_, parsed(music(true)), 30);
        const WavContents expected = renderOffline(*defaultSynthesizer_, parsed(music(false)), 30);
        QVERIFY2(played.samples == expected.samples, qPrintable(differs(played, expected)));
    }

private:
    std::unique_ptr<Synthesizer> defaultSynthesizer_;
    // Null when the font file is not installed; a test must check it before use.
    std::unique_ptr<Synthesizer> fullSynthesizer_;
};

QTEST_GUILESS_MAIN(SynthModesTest)
#include "tst_synthmodes.moc"
