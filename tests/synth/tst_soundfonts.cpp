// The soundfonts the settings offer, the check of one the user picks, DLS
// files among them, several in order (a preset from the first that has it),
// and the presets no soundfont has, said with what played instead.
#include "core/UserError.h"
#include "support/DlsWriter.h"
#include "support/Files.h"
#include "support/MidiWriter.h"
#include "support/OfflineRender.h"
#include "synth/MidiRenderer.h"
#include "synth/SoundFonts.h"
#include "synth/Synthesizer.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <map>

using namespace sorvane;

namespace {

const QByteArray gmFont = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
// Only the GS variations (banks 1 to 8 of the sound effects 120 to 127),
// meant to lie over FluidR3_GM.
const QByteArray gsFont = "/usr/share/sounds/sf2/FluidR3_GS.sf2";

// The soundfont lists of the tests, first the one searched first.
enum class Fonts { Default, TinyDls, TinyDlsOverDefault, DefaultOverTinyDls, GsAlone, GsOverGm };
enum class Reset { None, Gs, Xg };

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray result;
    for (int value : values)
        result += char(value);
    return result;
}

// A system exclusive message (F0 … F7) as a file holds it.
QByteArray inFile(const QByteArray &message)
{
    return message.left(1) + variableLength(quint32(message.size() - 1)) + message.mid(1);
}

QByteArray resetMessage(Reset reset)
{
    if (reset == Reset::Gs)
        return inFile(bytes({0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7}));
    return inFile(bytes({0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7}));
}

// GS "use for rhythm part" of a part (1 to 9 channels 1 to 9, 0 channel 10).
QByteArray rhythmPart(int part, bool drums)
{
    const int sum = 0x40 + (0x10 | part) + 0x15 + int(drums);
    return inFile(bytes({0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x10 | part, 0x15, int(drums), (128 - sum % 128) % 128, 0xF7}));
}

// Notes on one channel after its sound is chosen: a bank select and a
// program change (none when program is -1), played twice over.
QByteArray presetNotes(Reset reset, int channel, int msb, int lsb, int program)
{
    MidiWriter writer;
    const int track = writer.addTrack();
    if (reset != Reset::None)
        writer.raw(track, 0, resetMessage(reset));
    for (int time : {0, 1}) {
        const int at = ticksFor(time * 0.5) + 1;
        writer.raw(track, at, bytes({0xB0 | channel, 0, msb}));
        writer.raw(track, at, bytes({0xB0 | channel, 32, lsb}));
        if (program >= 0)
            writer.program(track, at, channel, program);
        writer.noteOn(track, at + 10, channel, 69);
        writer.noteOff(track, at + ticksFor(0.3), channel, 69);
    }
    return writer.bytes();
}

// Drum keys on one channel and a piano's tune on another, each chosen
// plainly (the drum channel is channel 10 or told so by GS).
QByteArray drumsAndPiano(int drumChannel, int pianoChannel, const QList<QByteArray> &setUp = {})
{
    MidiWriter writer;
    const int track = writer.addTrack();
    for (const QByteArray &message : setUp)
        writer.raw(track, 0, message);
    writer.program(track, 0, pianoChannel, 0);
    const int keys[] = {36, 38, 42, 49, 36, 38, 42, 46};
    const int tune[] = {60, 64, 67, 72, 67, 64, 62, 60};
    for (int i = 0; i < 8; ++i) {
        const int at = ticksFor(0.1 + 0.15 * i);
        writer.noteOn(track, at, drumChannel, keys[i], 110);
        writer.noteOn(track, at, pianoChannel, tune[i], 90);
        writer.noteOff(track, at + ticksFor(0.12), drumChannel, keys[i]);
        writer.noteOff(track, at + ticksFor(0.14), pianoChannel, tune[i]);
    }
    return writer.bytes();
}

// The level of the difference between two renders, in dB below the first's.
double differenceDb(const WavContents &a, const WavContents &b)
{
    double music = 0, difference = 0;
    const size_t n = std::max(a.samples.size(), b.samples.size());
    for (size_t i = 0; i < n; ++i) {
        const double x = i < a.samples.size() ? a.samples[i] : 0;
        const double y = i < b.samples.size() ? b.samples[i] : 0;
        music += x * x;
        difference += (x - y) * (x - y);
    }
    if (difference == 0)
        return -std::numeric_limits<double>::infinity();
    return 10 * std::log10(difference / std::max(music, 1.0));
}

// What the renderer said was missing, "bank:program>bank:program" (or
// ">none") for each, in order.
QString describe(const std::vector<MissingPreset> &missing)
{
    QStringList said;
    for (const MissingPreset &preset : missing)
        said << QStringLiteral("%1:%2>%3")
                    .arg(preset.bank)
                    .arg(preset.program)
                    .arg(preset.playedInstead ? QStringLiteral("%1:%2").arg(preset.playedInstead->bank).arg(preset.playedInstead->program)
                                              : QStringLiteral("none"));
    return said.join(QLatin1Char(','));
}

} // namespace

Q_DECLARE_METATYPE(Fonts)
Q_DECLARE_METATYPE(Reset)

class SoundFontsTest : public QObject
{
    Q_OBJECT

    QTemporaryDir dir_;
    QByteArray tinyDlsPath_;
    std::map<Fonts, std::unique_ptr<Synthesizer>> synthesizers_;

    // The synthesiser of a list, made once; null (and the test skipped by
    // the caller) when a soundfont of it is not installed.
    Synthesizer *synthesizer(Fonts fonts)
    {
        std::unique_ptr<Synthesizer> &made = synthesizers_[fonts];
        if (made)
            return made.get();
        const QByteArray standard = Synthesizer::defaultSoundFont();
        QList<QByteArray> list;
        switch (fonts) {
        case Fonts::Default: list = {standard}; break;
        case Fonts::TinyDls: list = {tinyDlsPath_}; break;
        case Fonts::TinyDlsOverDefault: list = {tinyDlsPath_, standard}; break;
        case Fonts::DefaultOverTinyDls: list = {standard, tinyDlsPath_}; break;
        case Fonts::GsAlone: list = {gsFont}; break;
        case Fonts::GsOverGm: list = {gsFont, gmFont}; break;
        }
        for (const QByteArray &font : list)
            if (!QFile::exists(QFile::decodeName(font)))
                return nullptr;
        made = std::make_unique<Synthesizer>(list);
        return made.get();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        tinyDlsPath_ = QFile::encodeName(writeFixture(dir_.filePath(QStringLiteral("tiny.dls")), tinyDls()));
    }

    // The default first, each file once (the default-GM links name files
    // that are in the list already), every one loadable.
    void installedList()
    {
        const QList<QByteArray> fonts = installedSoundFonts();
        QVERIFY(!fonts.isEmpty());
        QCOMPARE(fonts.first(), QFileInfo(QString::fromLocal8Bit(Synthesizer::defaultSoundFont())).canonicalFilePath().toLocal8Bit());
        QCOMPARE(QSet<QByteArray>(fonts.begin(), fonts.end()).size(), fonts.size());
        for (const QByteArray &font : fonts) {
            QVERIFY2(!font.contains("default-GM"), font.constData());
            QVERIFY2(font.endsWith(".sf2") || font.endsWith(".sf3"), font.constData());
            checkSoundFont(font);
        }
    }

    void refused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        const QByteArray riffOfSoundFont("RIFF\x20\x00\x00\x00sfbkLIST\x04\x00\x00\x00INFO", 24);
        const QString notASoundFont = QStringLiteral("を読み込めません (SoundFont でも DLS ファイルでもありません)");
        QTest::newRow("empty") << "empty.sf2" << QByteArray() << notASoundFont;
        QTest::newRow("a WAV") << "wave.sf2" << QByteArray("RIFF\x24\x00\x00\x00WAVEfmt ", 16) << notASoundFont;
        QTest::newRow("a soundfont's first bytes only") << "cut.sf2" << riffOfSoundFont
                                                        << "を読み込めません (SoundFont が途中で切れています: ";
        QTest::newRow("text") << "notes.sf3" << QByteArray("not a soundfont\n") << notASoundFont;
        QTest::newRow("missing") << "missing.sf2" << QByteArray() << "がありません";
        QTest::newRow("a DLS file's first bytes only") << "cut.dls" << tinyDls().left(60)
                                                        << "を読み込めません (DLS ファイルが途中で切れています: ";
    }

    // A file that is not a soundfont is refused, by its name, with the reason.
    void refused()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        QVERIFY(dir_.isValid());
        const QString path = dir_.filePath(name);
        if (name != QLatin1String("missing.sf2"))
            writeFixture(path, bytes);
        try {
            checkSoundFont(QFile::encodeName(path));
            QFAIL("accepted");
        } catch (const UserError &error) {
            const QString expected = QStringLiteral("サウンドフォント %1 %2").arg(path, message);
            QCOMPARE(error.message().left(expected.size()), expected);
        }
    }


    // A DLS file is a soundfont like any other: checked, loaded and played
    // (the tiny one's sine at 441 Hz on key 69).
    void dlsFilePlays()
    {
        checkSoundFont(tinyDlsPath_);
        const WavContents played = renderOffline(*synthesizer(Fonts::TinyDls), parsed(singleNoteMidi(69, 0.5, 0)), 5);
        QVERIFY(firstSoundFrame(played) >= 0);
        QVERIFY(std::abs(dominantFrequency(played, 2000, 16384) - 441) < 3);
    }

    // A preset comes from the first soundfont of the list that has it.
    void firstFontWithThePresetPlays_data()
    {
        QTest::addColumn<Fonts>("fonts");
        QTest::addColumn<int>("channel");
        QTest::addColumn<int>("program");
        QTest::addColumn<Fonts>("playedBy");
        QTest::newRow("the DLS first: its program 0") << Fonts::TinyDlsOverDefault << 0 << 0 << Fonts::TinyDls;
        QTest::newRow("the DLS first: program 40 from the second") << Fonts::TinyDlsOverDefault << 0 << 40
                                                                   << Fonts::Default;
        QTest::newRow("the DLS first: the kit from the second") << Fonts::TinyDlsOverDefault << 9 << 0 << Fonts::Default;
        QTest::newRow("the default first: its program 0") << Fonts::DefaultOverTinyDls << 0 << 0 << Fonts::Default;
    }

    void firstFontWithThePresetPlays()
    {
        QFETCH(Fonts, fonts);
        QFETCH(int, channel);
        QFETCH(int, program);
        QFETCH(Fonts, playedBy);
        const auto sequence = parsed(presetNotes(Reset::None, channel, 0, 0, program));
        const WavContents played = renderOffline(*synthesizer(fonts), sequence, 10);
        const WavContents expected = renderOffline(*synthesizer(playedBy), sequence, 10);
        QVERIFY(firstSoundFrame(played) >= 0);
        QCOMPARE(differenceDb(expected, played), -std::numeric_limits<double>::infinity());
    }

    // Each preset played that no soundfont has is said once, with what
    // FluidSynth played instead: the same program of bank 0, else the
    // first of bank 0 (on a drum channel the standard kit), else nothing.
    void missingPresetsAreSaid_data()
    {
        QTest::addColumn<Fonts>("fonts");
        QTest::addColumn<Reset>("reset");
        QTest::addColumn<int>("channel");
        QTest::addColumn<int>("msb");
        QTest::addColumn<int>("lsb");
        QTest::addColumn<int>("program");   // -1: no program change
        QTest::addColumn<QString>("said");
        QTest::addColumn<bool>("anyPlayed");
        QTest::newRow("every preset there") << Fonts::Default << Reset::None << 0 << 0 << 0 << 40 << "" << true;
        QTest::newRow("a GS variation: its capital") << Fonts::Default << Reset::Gs << 0 << 8 << 0 << 4 << "8:4>0:4" << true;
        QTest::newRow("a drum kit: the standard kit") << Fonts::Default << Reset::Gs << 9 << 0 << 0 << 99 << "128:99>128:0"
                                                      << true;
        QTest::newRow("an XG bank (its LSB)") << Fonts::Default << Reset::Xg << 0 << 0 << 3 << 0 << "3:0>0:0" << true;
        QTest::newRow("a bank selected but no program changed") << Fonts::Default << Reset::Gs << 0 << 8 << 0 << -1 << ""
                                                                << true;
        QTest::newRow("a program the DLS lacks: its first") << Fonts::TinyDls << Reset::None << 0 << 0 << 0 << 40
                                                            << "0:40>0:0" << true;
        QTest::newRow("the GS font alone on a GM file: silence") << Fonts::GsAlone << Reset::None << 0 << 0 << 0 << 0
                                                                 << "0:0>none" << false;
        QTest::newRow("GS over GM: the dog") << Fonts::GsOverGm << Reset::Gs << 0 << 1 << 0 << 123 << "" << true;
        QTest::newRow("GS over GM: a variation neither has") << Fonts::GsOverGm << Reset::Gs << 0 << 2 << 0 << 121
                                                             << "2:121>0:121" << true;
    }

    void missingPresetsAreSaid()
    {
        QFETCH(Fonts, fonts);
        QFETCH(Reset, reset);
        QFETCH(int, channel);
        QFETCH(int, msb);
        QFETCH(int, lsb);
        QFETCH(int, program);
        QFETCH(QString, said);
        QFETCH(bool, anyPlayed);
        Synthesizer *synth = synthesizer(fonts);
        if (!synth)
            QSKIP("needs fluid-soundfont-gm and fluid-soundfont-gs (scripts/deps.sh installs them)");
        MidiRenderer renderer(*synth, parsed(presetNotes(reset, channel, msb, lsb, program)));
        std::vector<float> block(size_t(MidiRenderer::blockFrames * MidiRenderer::channels));
        while (!renderer.finished())
            renderer.renderBlock(block.data());
        QCOMPARE(describe(renderer.missingPresets()), said);
        QCOMPARE(renderer.anyNotePlayed(), anyPlayed);
    }

    // A GS file that makes channel 1 its drum part and channel 10 a piano
    // plays the music of the plain GM file, drums on 10 and piano on 1.
    void gsRhythmPartsAreTheGmMusic_data()
    {
        QTest::addColumn<Fonts>("fonts");
        QTest::newRow("the default soundfont") << Fonts::Default;
        QTest::newRow("GS over FluidR3 GM") << Fonts::GsOverGm;
    }

    void gsRhythmPartsAreTheGmMusic()
    {
        QFETCH(Fonts, fonts);
        Synthesizer *synth = synthesizer(fonts);
        if (!synth)
            QSKIP("needs fluid-soundfont-gm and fluid-soundfont-gs (scripts/deps.sh installs them)");
        const QByteArray gsFile =
            drumsAndPiano(0, 9, {resetMessage(Reset::Gs), rhythmPart(1, true), rhythmPart(0, false)});
        const WavContents played = renderOffline(*synth, parsed(gsFile), 10);
        const WavContents plain = renderOffline(*synth, parsed(drumsAndPiano(9, 0)), 10);
        QVERIFY(firstSoundFrame(plain) >= 0);
        const double db = differenceDb(plain, played);
        QVERIFY2(db <= -60, qPrintable(QString::number(db)));
    }

    // A GS variation plays from the stacked GS soundfont where it has it,
    // else the capital sound plays from the GM one.
    void variationFromTheStack_data()
    {
        QTest::addColumn<int>("msb");
        QTest::addColumn<int>("program");
        QTest::addColumn<Fonts>("playedBy");
        QTest::addColumn<int>("playedMsb");
        QTest::newRow("the dog (bank 1, 123)") << 1 << 123 << Fonts::GsAlone << 1;
        QTest::newRow("the starship (bank 8, 125)") << 8 << 125 << Fonts::GsAlone << 8;
        QTest::newRow("no bank 2 of 121: its capital") << 2 << 121 << Fonts::GsOverGm << 0;
    }

    void variationFromTheStack()
    {
        QFETCH(int, msb);
        QFETCH(int, program);
        QFETCH(Fonts, playedBy);
        QFETCH(int, playedMsb);
        Synthesizer *stack = synthesizer(Fonts::GsOverGm);
        Synthesizer *expectedSynth = synthesizer(playedBy);
        if (!stack || !expectedSynth)
            QSKIP("needs fluid-soundfont-gm and fluid-soundfont-gs (scripts/deps.sh installs them)");
        const WavContents played = renderOffline(*stack, parsed(presetNotes(Reset::Gs, 0, msb, 0, program)), 10);
        const WavContents expected =
            renderOffline(*expectedSynth, parsed(presetNotes(Reset::Gs, 0, playedMsb, 0, program)), 10);
        QVERIFY(firstSoundFrame(played) >= 0);
        QCOMPARE(differenceDb(expected, played), -std::numeric_limits<double>::infinity());
        const WavContents capital = renderOffline(*stack, parsed(presetNotes(Reset::Gs, 0, 0, 0, program)), 10);
        QCOMPARE(differenceDb(capital, played) == -std::numeric_limits<double>::infinity(), playedMsb == 0);
    }
};

QTEST_GUILESS_MAIN(SoundFontsTest)
#include "tst_soundfonts.moc"
