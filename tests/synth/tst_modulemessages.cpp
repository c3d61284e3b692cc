// What a file's messages to its sound module play: GM2's banks, XG's
// sound-effect banks and the module's tuning. Each file is compared with the
// same music written the plain way, or measured, rendered through the real
// synthesiser with the soundfonts of the system or small ones made here.
#include "midi/MidiFile.h"
#include "support/DlsWriter.h"
#include "support/Files.h"
#include "support/SoundFontWriter.h"
#include "support/MidiWriter.h"
#include "support/OfflineRender.h"
#include "support/SoundComparison.h"
#include "synth/Synthesizer.h"

#include <QtTest>

#include <functional>
#include <optional>

using namespace sorvane;

namespace {

// TimGM6mb (timgm6mb-soundfont), whatever the system default: its kits
// (0, 8, 16, 24, 25, 32, 40, 48; no 26) and no variations are known.
const QByteArray defaultFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";
// Laid over the default font by one GM2 row. Cases that name a font file not installed are skipped
// in compare, while the tuning and modulation tests need only the fonts written in initTestCase.
const QByteArray gsFont = "/usr/share/sounds/sf2/FluidR3_GS.sf2";  // GS variations at bank MSB (bank 1: the dog)

// A system exclusive message (F0 … F7) as a file holds it.
QByteArray inFile(std::initializer_list<int> message)
{
    const QByteArray bytes = bytesOf(message);
    // A file puts a variable-length byte count right after F0, covering everything that follows
    // it, the closing F7 too. The six bytes of gm2On thus become F0 05 7E 7F 09 03 F7.
    return bytes.left(1) + variableLength(quint32(bytes.size() - 1)) + bytes.mid(1);
}

const QByteArray gm2On = inFile({0xF0, 0x7E, 0x7F, 0x09, 0x03, 0xF7});
const QByteArray xgOn = inFile({0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7});
// The byte before F7 is a checksum over address and data: 0x40 + 0x00 + 0x7F + 0x00 = 191, 191 %
// 128 = 63, and 128 - 63 = 65 = 0x41.
const QByteArray gsReset = inFile({0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7});

// Channels count from 0, so 9 is the drum channel 10. A bank select sounds nothing different until
// the next program change on that channel, so callers must send the program after this.
void selectBank(MidiWriter &writer, int track, int channel, int msb, int lsb)
{
    writer.raw(track, 0, bytesOf({0xB0 | channel, 0, msb}));
    writer.raw(track, 0, bytesOf({0xB0 | channel, 32, lsb}));
}

// Keys a drum kit and a melodic sound both play, one after another on the
// channel, after whatever sets it up.
QByteArray pattern(int channel, const std::function<void(MidiWriter &, int track)> &setUp)
{
    MidiWriter writer;
    const int track = writer.addTrack();
    // The set-up goes in first and at time 0, so bank and program are in force by the first note
    // at 0.1 s.
    setUp(writer, track);
    int i = 0;
    for (int key : {36, 38, 42, 49, 60, 64}) {
        // Notes last 0.1 s with 0.05 s between them: the first runs from 0.1 to 0.2 s, the sixth
        // from 0.85 to 0.95 s. Times are counted from the start, not from the previous event.
        writer.noteOn(track, ticksFor(0.1 + 0.15 * i), channel, key, 110);
        writer.noteOff(track, ticksFor(0.2 + 0.15 * i), channel, key);
        ++i;
    }
    return writer.bytes();
}

// The same notes written plainly, as any GS or GM module plays them: on
// channel 10 for a kit, else a bank select's MSB and a program.
QByteArray plainPattern(int channel, int msb, int program)
{
    // No reset message is written, so this reference file leaves the module in its plain state.
    // The lambda may hold references to the arguments because pattern runs it before returning.
    return pattern(channel, [&](MidiWriter &writer, int track) {
        // Bank 0 is where a channel starts, so the select is left out there and the file stays as
        // plain as it can be.
        if (msb != 0)
            selectBank(writer, track, channel, msb, 0);
        writer.program(track, 0, channel, program);
    });
}

// One expected entry of the synthesiser's report, in plain numbers: what was asked for, then what
// sounded in its place. Kits appear under bank 128, so {128, 26, 128, 0} is kit 26 replaced by the
// standard kit.
struct Missing
{
    int bank, program, playedBank, playedProgram;
};

// Text for a failed check, such as "1/123 -> 0/123". A preset that nothing replaced shows as
// -1/-1.
QString describe(const std::vector<MissingPreset> &missing)
{
    QStringList named;
    for (const MissingPreset &preset : missing)
        named << QStringLiteral("%1/%2 -> %3/%4")
                     .arg(preset.bank).arg(preset.program)
                     .arg(preset.playedInstead ? preset.playedInstead->bank : -1)
                     .arg(preset.playedInstead ? preset.playedInstead->program : -1);
    return named.join(QStringLiteral(", "));
}

// No expectation means the report must be empty, so a preset reported without cause fails a case
// too. Otherwise exactly one entry must match; the size test comes first and guards the access to
// missing[0].
bool reportsExactly(const std::vector<MissingPreset> &missing, const std::optional<Missing> &expected)
{
    if (!expected)
        return missing.empty();
    return missing.size() == 1 && missing[0].bank == expected->bank && missing[0].program == expected->program
           && missing[0].playedInstead && missing[0].playedInstead->bank == expected->playedBank
           && missing[0].playedInstead->program == expected->playedProgram;
}

// The soundfonts a case plays with.
enum class Fonts { Default, GsOverDefault, EffectVoiceOverDefault, EffectKitOverDefault, Sine, SineKit };

} // namespace

// Lets these types be stored in QVariant, which the test data columns and QFETCH rely on. The
// macro has to stand outside any namespace.
Q_DECLARE_METATYPE(Fonts)
Q_DECLARE_METATYPE(SoundMode)
Q_DECLARE_METATYPE(std::optional<Missing>)

class ModuleMessagesTest : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs this once before the other tests and runs none of them if it fails, so they can
    // count on the font paths being set.
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        // Paths are kept in the local 8-bit encoding, the form the synthesiser is given; compare
        // turns them back with fromLocal8Bit to look for the files.
        const auto write = [this](const char *name, const DlsInstrument &instrument) {
            return writeFixture(dir_.filePath(QString::fromLatin1(name)), tinyDls(instrument)).toLocal8Bit();
        };
        const auto writeSoundFont = [this](const char *name, const SoundFontPreset &preset) {
            return writeFixture(dir_.filePath(QString::fromLatin1(name)), tinySoundFont(preset)).toLocal8Bit();
        };
        // DLS banks are read as MSB × 128 + LSB: the effect banks are SoundFonts.
        effectVoice_ = writeSoundFont("effect-voice.sf2", {64, 10, false, "Effect Sine"});
        // Bank 126 is the MSB by which XG asks for effect kits, so the preset is found under the
        // number the file sends.
        effectKit_ = writeSoundFont("effect-kit.sf2", {126, 0, true, "Effect Kit"});
        // An empty instrument takes all its defaults. The tuning and modulation tests rest on it
        // sounding 441 Hz at key 69.
        sine_ = write("sine.dls", {});
        sineKit_ = write("sine-kit.dls", {0, 0, true, false, "Sine Kit"});
    }

    // GM2's bank selects: MSB 120 a kit, MSB 121 a melodic sound with its
    // variation in the LSB, as a GM2 module plays them; what no soundfont
    // has is played as the module would and reported, but not the capital
    // sound a file asks for.
    void gm2Banks_data()
    {
        // The values streamed into each row below must follow these columns in number, order and
        // type, since QtTest checks a row's types against them as it is filled.
        QTest::addColumn<Fonts>("fonts");
        QTest::addColumn<SoundMode>("mode");     // Auto: the file has GM2 System On
        QTest::addColumn<int>("channel");
        QTest::addColumn<int>("msb");
        QTest::addColumn<int>("lsb");
        QTest::addColumn<int>("program");
        QTest::addColumn<int>("plainChannel");   // the same sound written plainly (GS)
        QTest::addColumn<int>("plainMsb");
        QTest::addColumn<int>("plainProgram");
        QTest::addColumn<std::optional<Missing>>("missing");
        const std::optional<Missing> none;
        // Channel 3 here is channel 4 to a musician, normally a melodic one. MSB 120 must turn it
        // into a drum channel, so the plain file plays the same kit on channel 10.
        QTest::newRow("standard kit at MSB 120 on channel 4") << Fonts::Default << SoundMode::Auto << 3 << 120 << 0 << 0
                                                              << 9 << 0 << 0 << none;
        QTest::newRow("kit 25 (TR 808) on channel 16") << Fonts::Default << SoundMode::Auto << 15 << 120 << 0 << 25
                                                       << 9 << 0 << 25 << none;
        // The sound falls back to kit 0, but the report still has to name kit 26 as the one asked
        // for.
        QTest::newRow("kit 26 missing: the standard kit") << Fonts::Default << SoundMode::Auto << 3 << 120 << 0 << 26
                                                          << 9 << 0 << 0 << std::optional<Missing>({128, 26, 128, 0});
        QTest::newRow("MSB 121 LSB 0 is the capital sound") << Fonts::Default << SoundMode::Auto << 0 << 121 << 0 << 4
                                                            << 0 << 0 << 4 << none;
        // The two styles put the variation in different bytes: GM2 sends MSB 121 and LSB 1, the
        // plain GS file sends MSB 1 and LSB 0. Both must reach bank 1, program 123.
        QTest::newRow("variation 1 of the stacked font: the dog") << Fonts::GsOverDefault << SoundMode::Auto << 0 << 121
                                                                  << 1 << 123 << 0 << 1 << 123 << none;
        // The file is the same as in the row above; without the GS font on top, bank 0 answers and
        // the report says so.
        QTest::newRow("variation 1 missing: the bird, reported") << Fonts::Default << SoundMode::Auto << 0 << 121 << 1
                                                                 << 123 << 0 << 0 << 123
                                                                 << std::optional<Missing>({1, 123, 0, 123});
        // The reverse of the first row: the drum channel has to lose its kit and sound like
        // program 4 on channel 1.
        QTest::newRow("channel 10 made melodic by MSB 121") << Fonts::Default << SoundMode::Auto << 9 << 121 << 0 << 4
                                                            << 0 << 0 << 4 << none;
        QTest::newRow("channel 10's own kit") << Fonts::Default << SoundMode::Auto << 9 << 120 << 0 << 25 << 9 << 0 << 25
                                              << none;
        // The default font has no variations, so falling back from a bank 8 would sound the same.
        // Expecting an empty report is what tells a select passed over from a preset found
        // missing.
        QTest::newRow("another MSB names no GM2 bank: passed over") << Fonts::Default << SoundMode::Auto << 0 << 8 << 0
                                                                    << 4 << 0 << 0 << 4 << none;
        // This file carries no GM2 System On, so only the chosen mode can give MSB 120 its
        // meaning.
        QTest::newRow("GM2 chosen for a file without a reset") << Fonts::Default << SoundMode::Gm2 << 3 << 120 << 0
                                                               << 25 << 9 << 0 << 25 << none;
    }

    void gm2Banks()
    {
        QFETCH(Fonts, fonts);
        QFETCH(SoundMode, mode);
        QFETCH(int, channel);
        QFETCH(int, msb);
        QFETCH(int, lsb);
        QFETCH(int, program);
        QFETCH(int, plainChannel);
        QFETCH(int, plainMsb);
        QFETCH(int, plainProgram);
        QFETCH(std::optional<Missing>, missing);
        // The checks inside compare return from compare alone, not from this function, so the call
        // should remain the last statement here.
        compare(fonts, mode, pattern(channel, [&](MidiWriter &writer, int track) {
                    // All the set-up shares time 0, so the order of writing is the order of play.
                    // The reset goes first because it would undo a bank or program chosen before
                    // it.
                    if (mode == SoundMode::Auto)
                        writer.raw(track, 0, gm2On);
                    selectBank(writer, track, channel, msb, lsb);
                    writer.program(track, 0, channel, program);
                }),
                plainPattern(plainChannel, plainMsb, plainProgram), missing);
    }

    // XG's sound-effect voices (MSB 64) and kits (MSB 126): played where a
    // soundfont has them (bank 64, bank 126), else the capital sound or the
    // standard kit, reported.
    void xgEffectBanks_data()
    {
        QTest::addColumn<Fonts>("fonts");
        QTest::addColumn<int>("channel");
        QTest::addColumn<int>("msb");
        QTest::addColumn<int>("program");
        QTest::addColumn<int>("plainChannel");
        QTest::addColumn<int>("plainMsb");
        QTest::addColumn<int>("plainProgram");
        QTest::addColumn<std::optional<Missing>>("missing");
        const std::optional<Missing> none;
        // The plain file reaches the same preset without XG On, by a bank select of 64 that the
        // fixture font answers directly.
        QTest::newRow("effect voice in a font") << Fonts::EffectVoiceOverDefault << 0 << 64 << 10 << 0 << 64 << 10
                                                << none;
        QTest::newRow("effect voice missing: bank 0, reported") << Fonts::Default << 0 << 64 << 10 << 0 << 0 << 10
                                                                << std::optional<Missing>({64, 10, 0, 10});
        QTest::newRow("effect kit in a font") << Fonts::EffectKitOverDefault << 3 << 126 << 0 << 3 << 126 << 0 << none;
        // The report keeps bank 126, the number the file asked for, while the kit that sounds is
        // given as 128/0.
        QTest::newRow("effect kit missing: the standard kit, reported") << Fonts::Default << 3 << 126 << 0 << 9 << 0
                                                                        << 0
                                                                        << std::optional<Missing>({126, 0, 128, 0});
        // The shared set-up has already chosen 64/10, which this font does have. A bank that stuck
        // would therefore be heard as the effect sine instead of program 10.
        QTest::newRow("back to bank 0 after an effect voice") << Fonts::EffectVoiceOverDefault << 0 << 0 << 10 << 0 << 0
                                                               << 10 << none;
    }

    void xgEffectBanks()
    {
        QFETCH(Fonts, fonts);
        QFETCH(int, channel);
        QFETCH(int, msb);
        QFETCH(int, program);
        QFETCH(int, plainChannel);
        QFETCH(int, plainMsb);
        QFETCH(int, plainProgram);
        QFETCH(std::optional<Missing>, missing);
        compare(fonts, SoundMode::Auto, pattern(channel, [&](MidiWriter &writer, int track) {
                    writer.raw(track, 0, xgOn);
                    // Every case passes through an effect voice first, so the second select must
                    // fully replace it. In the row for an effect kit in a font this asks for 64/0,
                    // which neither font is meant to have, yet no report is expected: no note
                    // plays on it.
                    selectBank(writer, track, channel, 64, 0);
                    writer.program(track, 0, channel, program);
                    selectBank(writer, track, channel, msb, 0);
                    writer.program(track, 0, channel, program);
                }),
                plainPattern(plainChannel, plainMsb, plainProgram), missing);
    }

    // Master tuning (universal, GS), GS key shift and scale tuning, measured
    // on a sine of 441 Hz at A4: each gives its pitch within a cent, the
    // notes sounding too, and a reset takes it back.
    void tuning_data()
    {
        QTest::addColumn<QList<QByteArray>>("messages");
        QTest::addColumn<double>("at");          // seconds; the note sounds from 0.1 s
        QTest::addColumn<bool>("kit");           // a drum kit on channel 10, else channel 1
        QTest::addColumn<double>("cents");       // from 441 Hz
        // The universal message sends its low byte first, here 0, then semitones around 64:
        // coarse(2) sends 66 and coarse(-12) sends 52.
        const auto coarse = [](int semitones) { return inFile({0xF0, 0x7F, 0x7F, 0x04, 0x04, 0x00, 64 + semitones, 0xF7}); };
        // A 14-bit value, low seven bits first, with 8192 as the centre and 8192 steps to 100
        // cents. For +50 cents, 8192 + 4096 = 12288 is sent as 0 and 96.
        const auto fine = [](int value) { return inFile({0xF0, 0x7F, 0x7F, 0x04, 0x03, value & 0x7F, value >> 7, 0xF7}); };
        // Builds a GS data message from a three-byte address and its data, with the checksum
        // worked out, so the rows state only what they set.
        const auto gs = [](int a1, int a2, int a3, std::initializer_list<int> data) {
            QList<int> bytes{0xF0, 0x41, 0x10, 0x42, 0x12, a1, a2, a3};
            int sum = a1 + a2 + a3;
            for (int value : data) {
                bytes << value;
                sum += value;
            }
            // Address, data and checksum must add up to a multiple of 128. For the key shift of
            // -3, 64 + 0 + 5 + 61 = 130 leaves 2, so 126 is sent. The outer remainder turns 128
            // into 0 when nothing is left over, as a data byte must stay below 128.
            bytes << (128 - sum % 128) % 128 << 0xF7;
            QByteArray message;
            for (int b : bytes)
                message += char(b);
            // The same length rule as in inFile, which takes only a list written out in the code
            // and not one built at run time.
            return message.left(1) + variableLength(quint32(message.size() - 1)) + message.mid(1);
        };
        // Twelve values from C up to B, in cents around 64. The tenth is A, and 94 - 64 raises it
        // by 30.
        const QByteArray scaleA30 = gs(0x40, 0x11, 0x40, {64, 64, 64, 64, 64, 64, 64, 64, 64, 94, 64, 64});
        // The reference for the other rows: if the font itself were off 441 Hz, this one would
        // fail as well.
        QTest::newRow("in tune") << QList<QByteArray>{} << 0.0 << false << 0.0;
        QTest::newRow("master coarse +2") << QList<QByteArray>{coarse(2)} << 0.0 << false << 200.0;
        QTest::newRow("master coarse -12") << QList<QByteArray>{coarse(-12)} << 0.0 << false << -1200.0;
        QTest::newRow("master coarse +7, device 0x10")
            << QList<QByteArray>{inFile({0xF0, 0x7F, 0x10, 0x04, 0x04, 0x00, 71, 0xF7})} << 0.0 << false << 700.0;
        QTest::newRow("master fine +50") << QList<QByteArray>{fine(8192 + 4096)} << 0.0 << false << 50.0;
        QTest::newRow("master fine -50") << QList<QByteArray>{fine(8192 - 4096)} << 0.0 << false << -50.0;
        // The two settings add up: 7 × 100 cents, less 2048 / 8192 × 100 = 25, gives 675.
        QTest::newRow("coarse +7 and fine -25") << QList<QByteArray>{coarse(7), fine(8192 - 2048)} << 0.0 << false
                                                << 675.0;
        // Sent 0.2 s into the note and 0.2 s before the measurement begins, so the sounding voice
        // itself has to be retuned.
        QTest::newRow("coarse +2 while the note sounds") << QList<QByteArray>{coarse(2)} << 0.3 << false << 200.0;
        // Four half-bytes make one number: 0x04C8 = 1224, which is 200 above the centre of 0x0400
        // = 1024. In tenths of a cent that is +20.0.
        QTest::newRow("GS master tune +20.0") << QList<QByteArray>{gs(0x40, 0x00, 0x00, {0x00, 0x04, 0x0C, 0x08})}
                                              << 0.0 << false << 20.0;
        QTest::newRow("GS key shift -3") << QList<QByteArray>{gs(0x40, 0x00, 0x05, {61})} << 0.0 << false << -300.0;
        QTest::newRow("GS scale tuning: A +30") << QList<QByteArray>{scaleA30} << 0.0 << false << 30.0;
        // The data may be shorter than twelve values: one value at the first address sets C alone,
        // here by 80 - 64 = +16 cents.
        QTest::newRow("GS scale tuning of C alone leaves A") << QList<QByteArray>{gs(0x40, 0x11, 0x40, {80})} << 0.0
                                                             << false << 0.0;
        QTest::newRow("GS scale tuning of part 2 leaves part 1") << QList<QByteArray>{gs(0x40, 0x12, 0x40, {64, 64, 64,
                                                                                                  64, 64, 64, 64, 64,
                                                                                                  64, 94, 64, 64})}
                                                                 << 0.0 << false << 0.0;
        // The reset must stay last in the list. Without its effect the note would stand 200 + 30 =
        // 230 cents high.
        QTest::newRow("a GS Reset tunes back") << QList<QByteArray>{coarse(2), scaleA30, gsReset} << 0.0 << false << 0.0;
        // This row and the next belong together: on a drum channel a shift by semitones must
        // change nothing, while fine tuning still moves the pitch.
        QTest::newRow("coarse leaves a kit") << QList<QByteArray>{coarse(5)} << 0.0 << true << 0.0;
        QTest::newRow("fine moves a kit") << QList<QByteArray>{fine(8192 + 4096)} << 0.0 << true << 50.0;
    }

    void tuning()
    {
        QFETCH(QList<QByteArray>, messages);
        QFETCH(double, at);
        QFETCH(bool, kit);
        QFETCH(double, cents);
        const int channel = kit ? 9 : 0;
        MidiWriter writer;
        const int track = writer.addTrack();
        writer.noteOn(track, ticksFor(0.1), channel, 69);
        // With a time of 0.0 these play before the note although they are added after it. Messages
        // that share a time keep the order of the list.
        for (const QByteArray &message : messages)
            writer.raw(track, ticksFor(at), message);
        writer.noteOff(track, ticksFor(1.4), channel, 69);
        Synthesizer synthesizer(QList<QByteArray>{kit ? sineKit_ : sine_});
        const WavContents sound = renderOffline(synthesizer, parsed(writer.bytes()), 5);
        // 1200 cents double the frequency: -1200 expects 220.5 Hz and +200 about 495 Hz.
        const double expected = 441 * std::pow(2.0, cents / 1200);
        // Half a second of sound from 0.5 s on, at 44100 frames a second: after the latest message
        // at 0.3 s and before the release at 1.4 s.
        const double measured = frequencyNear(sound, 22050, 22050, expected);
        QVERIFY2(std::abs(centsBetween(measured, expected)) < 1,
                 qPrintable(QStringLiteral("%1 Hz, %2 cents from %3 Hz").arg(measured).arg(centsBetween(measured, expected)).arg(expected)));
    }

    // RPN 5 sets how far the modulation wheel's vibrato goes at its top, a
    // sine's widest swing measured cycle by cycle.
    void modulationDepth_data()
    {
        QTest::addColumn<int>("rangeMsb");      // -1: no RPN 5
        QTest::addColumn<int>("rangeLsb");
        QTest::addColumn<int>("wheel");
        QTest::addColumn<bool>("resetControllers");
        QTest::addColumn<double>("cents");      // the vibrato's widest swing
        QTest::newRow("no RPN 5: 50 cents") << -1 << 0 << 127 << false << 50.0;
        QTest::newRow("1 semitone") << 1 << 0 << 127 << false << 100.0;
        // Half the wheel gives half the range: 64 of 127 steps over 200 cents is about 101, well
        // within the tolerance of 7 cents allowed for 100.
        QTest::newRow("2 semitones, half the wheel") << 2 << 0 << 64 << false << 100.0;
        // The LSB counts 128ths of a semitone, so 32 of them make 25 cents.
        QTest::newRow("32/128 of a semitone") << 0 << 32 << 127 << false << 25.0;
        QTest::newRow("none at all") << 0 << 0 << 127 << false << 0.0;
        QTest::newRow("the wheel at 0") << 2 << 0 << 0 << false << 0.0;
        // The range of 2 semitones is set and the wheel is fully up before the reset, so only a
        // wheel put back to 0 gives a steady pitch.
        QTest::newRow("the wheel reset with the controllers") << 2 << 0 << 127 << true << 0.0;
    }

    void modulationDepth()
    {
        QFETCH(int, rangeMsb);
        QFETCH(int, rangeLsb);
        QFETCH(int, wheel);
        QFETCH(bool, resetControllers);
        QFETCH(double, cents);
        MidiWriter writer;
        const int track = writer.addTrack();
        if (rangeMsb >= 0) {
            // Controllers 101 and 100 select parameter 5, then 6 and 38 write its two bytes, so
            // the selection has to come first. The closing 127, 127 deselects it, so that later
            // data entry could not alter the range. The first pair is spelled out to give the list
            // its type.
            for (const auto &[number, value] : {std::pair{101, 0}, {100, 5}, {6, rangeMsb}, {38, rangeLsb}, {101, 127},
                                                {100, 127}})
                writer.raw(track, 0, bytesOf({0xB0, number, value}));
        }
        writer.raw(track, 0, bytesOf({0xB0, 1, wheel}));
        // Controller 121 resets all controllers. It has to follow the wheel message, or the wheel
        // would simply be raised again.
        if (resetControllers)
            writer.raw(track, 0, bytesOf({0xB0, 121, 0}));
        writer.noteOn(track, ticksFor(0.1), 0, 69);
        writer.noteOff(track, ticksFor(1.6), 0, 69);
        Synthesizer synthesizer(sine_);
        const WavContents sound = renderOffline(synthesizer, parsed(writer.bytes()), 5);
        // Each cycle's frequency from its upward zero crossings, over a second.
        double widest = 0;
        // Negative means no crossing seen yet: the first one only opens a cycle, and a frequency
        // needs two.
        double previous = -1;
        // The window runs from 0.5 to 1.5 s, inside the note's 0.1 to 1.6 s. Samples alternate
        // left and right, so 2 * frame is the left one and 2 * frame + 2 the left one of the next
        // frame.
        for (int64_t frame = 22050; frame < 22050 + 44100; ++frame) {
            const double a = sound.samples[size_t(2 * frame)], b = sound.samples[size_t(2 * frame + 2)];
            // Counts one crossing a cycle. A sample of exactly 0 ends the rise here and cannot
            // start another, since the next a is then not below 0.
            if (!(a < 0 && b >= 0))
                continue;
            // Places the crossing between two frames on a straight line: a = -0.25 and b = 0.75
            // give a quarter of a frame. A cycle of 441 Hz is only 100 frames long, so an error of
            // one whole frame would look like 17 cents.
            const double crossing = double(frame) + a / (a - b);
            if (previous >= 0)
                widest = std::max(widest, std::abs(centsBetween(44100 / (crossing - previous), 441)));
            previous = crossing;
        }
        // The allowance grows with the swing: 2 cents for none, 4.5 for 50 and 7 for 100.
        QVERIFY2(std::abs(widest - cents) <= 2 + cents * 0.05, qPrintable(QStringLiteral("%1 cents").arg(widest)));
    }

private:
    // The font a case is named after stands first, with the default one behind it for the presets
    // the small or GS font does not supply.
    QList<QByteArray> fontsOf(Fonts fonts) const
    {
        switch (fonts) {
        case Fonts::Default: return {defaultFont};
        case Fonts::GsOverDefault: return {gsFont, defaultFont};
        case Fonts::EffectVoiceOverDefault: return {effectVoice_, defaultFont};
        case Fonts::EffectKitOverDefault: return {effectKit_, defaultFont};
        case Fonts::Sine: return {sine_};
        case Fonts::SineKit: return {sineKit_};
        }
        // Every enumerator returns above. With no default label, compilers can warn when a new one
        // is added without its fonts.
        return {};
    }

    // The file rendered as the plain one, to 60 dB below the music, with
    // the presets reported missing that the case expects.
    void compare(Fonts fonts, SoundMode mode, const QByteArray &file, const QByteArray &plain,
                 const std::optional<Missing> &missing)
    {
        const QList<QByteArray> paths = fontsOf(fonts);
        // Done before any font is loaded, so a machine without the system's soundfonts skips the
        // case instead of failing it.
        for (const QByteArray &path : paths)
            if (!QFile::exists(QString::fromLocal8Bit(path)))
                QSKIP(qPrintable(QStringLiteral("needs %1 (scripts/dependencies)").arg(QString::fromLocal8Bit(path))));
        // Both files go through this one synthesiser and the same fonts, so the second render
        // relies on nothing being left over from the first.
        Synthesizer synthesizer(paths);
        SoundSettings sound;
        // The mode applies to the file under test alone; the plain file is rendered with the
        // default settings.
        sound.mode = mode;
        const ReportedRender played = renderReporting(synthesizer, file, sound);
        const ReportedRender expected = renderReporting(synthesizer, plain);
        const double db = differenceDb(played.sound, expected.sound);
        // -60 dB is a thousandth of the amplitude, so a wrong preset cannot pass while tiny
        // numerical differences can.
        QVERIFY2(db <= -60, qPrintable(QStringLiteral("%1 dB from the plain file").arg(db)));
        QVERIFY2(reportsExactly(played.missing, missing), qPrintable(describe(played.missing)));
    }

    // Holds the fonts written in initTestCase and deletes them when the test object goes, so it
    // has to outlive every synthesiser that reads them.
    QTemporaryDir dir_;
    QByteArray effectVoice_, effectKit_, sine_, sineKit_;
};

// Runs the tests under a QCoreApplication, so no display is needed. The generated file is included
// below because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(ModuleMessagesTest)
#include "tst_modulemessages.moc"
