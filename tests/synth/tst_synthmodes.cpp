// How the synthesiser plays what a file asks of a sound module: the mode its
// reset chooses (or the user forces), how bank selects then read, and the
// system exclusive messages acted on. Each file is compared with the same
// music written the plain way, rendered through the real synthesiser.
#include "midi/MidiFile.h"
#include "support/MidiWriter.h"
#include "support/OfflineRender.h"
#include "synth/Synthesizer.h"

#include <QtTest>

#include <functional>

namespace {

const QByteArray fullFont = "/usr/share/sounds/sf2/FluidR3_GM.sf2";     // holds GS variations (bank 8)

enum class Reset { None, Gm, Gm2, Gs, GsDevice1F, Xg, XgDevice13 };

// A system exclusive message (F0 … F7) as a file holds it: its length after F0.
QByteArray inFile(const QByteArray &message)
{
    return message.left(1) + variableLength(quint32(message.size() - 1)) + message.mid(1);
}

QByteArray resetBytes(Reset reset)
{
    switch (reset) {
    case Reset::Gm: return bytesOf({0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7});
    case Reset::Gm2: return bytesOf({0xF0, 0x7E, 0x7F, 0x09, 0x03, 0xF7});
    case Reset::Gs: return bytesOf({0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7});
    case Reset::GsDevice1F: return bytesOf({0xF0, 0x41, 0x1F, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7});
    case Reset::Xg: return bytesOf({0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7});
    case Reset::XgDevice13: return bytesOf({0xF0, 0x43, 0x13, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7});
    case Reset::None: break;
    }
    return {};
}

QByteArray resetMessage(Reset reset)
{
    return inFile(resetBytes(reset));
}

// A GS data set message (device 0x10) with its checksum.
QByteArray gsDataSet(int address1, int address2, int address3, int value, int device = 0x10)
{
    const int sum = address1 + address2 + address3 + value;
    return inFile(bytesOf({0xF0, 0x41, device, 0x42, 0x12, address1, address2, address3, value, (128 - sum % 128) % 128,
                           0xF7}));
}

// Two notes of one sound on channel 0: what comes before them sets it up.
QByteArray twoNotes(const std::function<void(MidiWriter &, int track)> &setUp, int channel = 0, int firstNote = 60)
{
    MidiWriter writer;
    const int track = writer.addTrack();
    setUp(writer, track);
    writer.noteOn(track, 10, channel, firstNote);
    writer.noteOff(track, ticksFor(0.4), channel, firstNote);
    writer.noteOn(track, ticksFor(0.5), channel, firstNote + 4);
    writer.noteOff(track, ticksFor(0.9), channel, firstNote + 4);
    return writer.bytes();
}

void selectBank(MidiWriter &writer, int track, int channel, int msb, int lsb)
{
    writer.raw(track, 0, bytesOf({0xB0 | channel, 0, msb}));
    writer.raw(track, 0, bytesOf({0xB0 | channel, 32, lsb}));
}

QString differs(const WavContents &a, const WavContents &b)
{
    if (a.samples == b.samples)
        return {};
    size_t i = 0;
    while (i < std::min(a.samples.size(), b.samples.size()) && a.samples[i] == b.samples[i])
        ++i;
    return QStringLiteral("%1 and %2 samples, first difference at %3").arg(a.samples.size()).arg(b.samples.size()).arg(i);
}

} // namespace

Q_DECLARE_METATYPE(Reset)
Q_DECLARE_METATYPE(MidiMode)
Q_DECLARE_METATYPE(SoundMode)

class SynthModesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (QFile::exists(QString::fromLocal8Bit(fullFont)))
            fullSynthesizer_ = std::make_unique<Synthesizer>(fullFont);
    }

    // The last reset before the first note is the file's mode.
    void resetChoosesTheMode_data()
    {
        QTest::addColumn<QList<Reset>>("before");    // resets before the first note
        QTest::addColumn<Reset>("after");            // one after it
        QTest::addColumn<MidiMode>("mode");
        QTest::newRow("none") << QList<Reset>{} << Reset::None << MidiMode::Unspecified;
        QTest::newRow("GM System On") << QList<Reset>{Reset::Gm} << Reset::None << MidiMode::Gm;
        QTest::newRow("GM2 System On") << QList<Reset>{Reset::Gm2} << Reset::None << MidiMode::Gm2;
        QTest::newRow("GS Reset") << QList<Reset>{Reset::Gs} << Reset::None << MidiMode::Gs;
        QTest::newRow("GS Reset, device 0x1F") << QList<Reset>{Reset::GsDevice1F} << Reset::None << MidiMode::Gs;
        QTest::newRow("XG System On") << QList<Reset>{Reset::Xg} << Reset::None << MidiMode::Xg;
        QTest::newRow("XG System On, device 3") << QList<Reset>{Reset::XgDevice13} << Reset::None << MidiMode::Xg;
        QTest::newRow("GM then GS: the last") << QList<Reset>{Reset::Gm, Reset::Gs} << Reset::None << MidiMode::Gs;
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
            if (after != Reset::None)
                writer.raw(track, ticksFor(0.2), resetMessage(after));
        });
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
        QTest::addColumn<int>("bank");   // the bank that sounds
        QTest::newRow("no reset: GS reads MSB") << Reset::None << SoundMode::Auto << 8 << 0 << 8;
        QTest::newRow("no reset: GS ignores LSB") << Reset::None << SoundMode::Auto << 0 << 8 << 0;
        QTest::newRow("GM ignores bank selects") << Reset::Gm << SoundMode::Auto << 8 << 0 << 0;
        QTest::newRow("GM2 reads MSB and LSB") << Reset::Gm2 << SoundMode::Auto << 0 << 8 << 8;
        QTest::newRow("GM2: MSB 8 is another bank, not found") << Reset::Gm2 << SoundMode::Auto << 8 << 0 << 0;
        QTest::newRow("GS Reset reads MSB") << Reset::Gs << SoundMode::Auto << 8 << 0 << 8;
        QTest::newRow("GS Reset of device 0x1F") << Reset::GsDevice1F << SoundMode::Auto << 8 << 0 << 8;
        QTest::newRow("XG reads LSB") << Reset::Xg << SoundMode::Auto << 0 << 8 << 8;
        QTest::newRow("XG ignores MSB 8") << Reset::XgDevice13 << SoundMode::Auto << 8 << 0 << 0;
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
        SoundSettings sound;
        sound.mode = chosen;
        const WavContents played = renderOffline(*fullSynthesizer_, parsed(file), 30, sound);
        const WavContents expected = renderOffline(*fullSynthesizer_, parsed(plain), 30);
        QVERIFY2(played.samples == expected.samples, qPrintable(differs(played, expected)));
        // And the two banks do sound apart.
        const QByteArray other = twoNotes([&](MidiWriter &writer, int track) {
            selectBank(writer, track, 0, bank == 8 ? 0 : 8, 0);
            writer.program(track, 0, 0, 4);
        });
        QVERIFY(renderOffline(*fullSynthesizer_, parsed(other), 30).samples != expected.samples);
    }

private:
    std::unique_ptr<Synthesizer> fullSynthesizer_;
};

QTEST_GUILESS_MAIN(SynthModesTest)
#include "tst_synthmodes.moc"
