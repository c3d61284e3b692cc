// The instruments a file brings: a RIFF MIDI file's own DLS, SF2 or SF3
// bank, played ahead of the chosen soundfonts with its bank offset; and SF3
// soundfonts, their samples compressed. Rendered offline against the same
// music played with the bank as the soundfont, and through real takes on
// the private sound server.
#include "core/UserError.h"
#include "midi/MidiFile.h"
#include "midi/Music.h"
#include "support/DlsWriter.h"
#include "support/Files.h"
#include "support/MidiWriter.h"
#include "support/OfflineRender.h"
#include "support/RiffMidiWriter.h"
#include "support/SoundComparison.h"
#include "support/SoundFontWriter.h"
#include "support/SoundServer.h"
#include "support/TakeRequests.h"
#include "synth/SoundFonts.h"
#include "synth/Synthesizer.h"
#include "take/Takes.h"

#include <QtTest>

using namespace sorvane;

namespace {

// A note of A4 (441 Hz in the tiny banks) after a bank select and a program.
QByteArray noteWith(int msb, int program)
{
    MidiWriter writer;
    const int track = writer.addTrack();
    writer.raw(track, 0, bytesOf({0xB0, 0, msb}));
    writer.program(track, 0, 0, program);
    writer.noteOn(track, ticksFor(0.1), 0, 69);
    writer.noteOff(track, ticksFor(1.1), 0, 69);
    return writer.bytes();
}

enum class Bank { Sf2, Sf3, Dls };

QByteArray bankBytes(Bank bank)
{
    switch (bank) {
    case Bank::Sf2: return tinySoundFont();
    case Bank::Sf3: return tinySoundFont({}, SampleCoding::OggVorbis);
    case Bank::Dls: break;
    }
    return tinyDls();
}

} // namespace

Q_DECLARE_METATYPE(Bank)

class EmbeddedBanksTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(dir_.isValid()); }

    // The file's bank plays what it has, its bank n selected as n + offset
    // (SoundFonts 1 where the file says nothing, DLS 0); what it lacks comes
    // from the chosen soundfont.
    void embeddedBank_data()
    {
        QTest::addColumn<Bank>("bank");
        QTest::addColumn<int>("offset");        // DBNK; -1: none
        QTest::addColumn<int>("msb");           // the file's bank select
        QTest::addColumn<int>("program");
        QTest::addColumn<bool>("fromBank");     // else from the default soundfont, as the file's bank 0
        QTest::newRow("SF2, offset 0") << Bank::Sf2 << 0 << 0 << 0 << true;
        QTest::newRow("SF2 without DBNK: offset 1") << Bank::Sf2 << -1 << 1 << 0 << true;
        QTest::newRow("SF2 without DBNK: bank 0 is the soundfont's") << Bank::Sf2 << -1 << 0 << 0 << false;
        QTest::newRow("SF2, offset 2") << Bank::Sf2 << 2 << 2 << 0 << true;
        QTest::newRow("SF2 lacks program 40: the soundfont's violin") << Bank::Sf2 << 0 << 0 << 40 << false;
        QTest::newRow("SF3, offset 0") << Bank::Sf3 << 0 << 0 << 0 << true;
        QTest::newRow("DLS without DBNK: offset 0") << Bank::Dls << -1 << 0 << 0 << true;
        QTest::newRow("DLS with DBNK 1") << Bank::Dls << 1 << 1 << 0 << true;
    }

    void embeddedBank()
    {
        QFETCH(Bank, bank);
        QFETCH(int, offset);
        QFETCH(int, msb);
        QFETCH(int, program);
        QFETCH(bool, fromBank);
        const QByteArray bankFile = QFile::encodeName(writeFixture(dir_.filePath(QStringLiteral("bank")), bankBytes(bank)));
        const int bankOffset = offset >= 0 ? offset : bank == Bank::Dls ? 0 : 1;
        const QByteArray file = riffMidi(noteWith(msb, program), bankBytes(bank), offset);
        Synthesizer synthesizer;
        const WavContents played = renderOffline(synthesizer, parsed(file), 5);
        // The same music as the bank alone plays it, or the soundfont alone.
        Synthesizer bankAlone(bankFile);
        const WavContents fromTheBank = renderOffline(bankAlone, parsed(noteWith(std::max(msb - bankOffset, 0), program)), 5);
        const WavContents fromTheSoundFont = renderOffline(synthesizer, parsed(noteWith(msb, program)), 5);
        const WavContents &expected = fromBank ? fromTheBank : fromTheSoundFont;
        const double db = differenceDb(played, expected);
        QVERIFY2(db <= -60, qPrintable(QStringLiteral("%1 dB from the expected").arg(db)));
        QVERIFY(differenceDb(fromTheBank, fromTheSoundFont) > -20);
        // And the next file, without a bank, is the soundfont's again.
        const WavContents after = renderOffline(synthesizer, parsed(noteWith(msb, program)), 5);
        QVERIFY(after.samples == fromTheSoundFont.samples);
    }

    // A bank the file holds only part of is left out, and said so; a bank
    // FluidSynth refuses is an error of the take, not a silent default.
    void damagedBank()
    {
        const QByteArray whole = riffMidi(noteWith(0, 0), tinySoundFont(), 0);
        const QString cutPath = writeFixture(dir_.filePath(QStringLiteral("cut.rmi")), whole.left(whole.size() - 100));
        // The cut bank's RIFF chunk still says its whole size; the file's too.
        const Music music = openMusic(QFile::encodeName(cutPath));
        QVERIFY(music.sequence->embeddedBank.isEmpty());
        QVERIFY2(music.damageNotice.contains(cutPath), qPrintable(music.damageNotice));
        Synthesizer synthesizer;
        QVERIFY(renderOffline(synthesizer, music.sequence, 5).samples
                == renderOffline(synthesizer, parsed(noteWith(0, 0)), 5).samples);

        QByteArray broken = tinySoundFont();
        broken.replace(broken.indexOf("pdta"), 4, "xxxx");
        QVERIFY_THROWS_EXCEPTION(UserError, renderOffline(synthesizer, parsed(riffMidi(noteWith(0, 0), broken, 0)), 5));
        // The synthesiser plays on as it was.
        QVERIFY(renderOffline(synthesizer, parsed(noteWith(0, 0)), 5).samples
                == renderOffline(synthesizer, parsed(noteWith(0, 0)), 5).samples);
    }

    // An SF3 soundfont chosen by the user: its compressed sine plays at its
    // pitch and level, as the same soundfont uncompressed does.
    void sf3SoundFont()
    {
        const QByteArray sf3 = QFile::encodeName(writeFixture(dir_.filePath(QStringLiteral("tiny.sf3")),
                                                              tinySoundFont({}, SampleCoding::OggVorbis)));
        const QByteArray sf2 = QFile::encodeName(writeFixture(dir_.filePath(QStringLiteral("tiny.sf2")), tinySoundFont()));
        checkSoundFont(sf3);
        Synthesizer compressed(sf3);
        Synthesizer plain(sf2);
        const WavContents fromSf3 = renderOffline(compressed, parsed(noteWith(0, 0)), 5);
        const WavContents fromSf2 = renderOffline(plain, parsed(noteWith(0, 0)), 5);
        QVERIFY(std::abs(centsBetween(frequencyNear(fromSf3, 22050, 22050, 441), 441)) < 1);
        const double db = differenceDb(fromSf3, fromSf2);
        QVERIFY2(db < -20, qPrintable(QStringLiteral("%1 dB from the SF2").arg(db)));
    }

    // Through real takes on the sound server: an .rmi plays its own bank,
    // an SF3 soundfont plays, and a GM2 file's bank selects and master
    // tuning are heard.
    void realTakes_data()
    {
        QTest::addColumn<bool>("rmi");      // else the SF3 chosen as the soundfont
        QTest::addColumn<bool>("gm2");      // GM2 System On, MSB 121 and master coarse tuning +2
        QTest::addColumn<double>("cents");
        QTest::newRow("an .rmi with its SF2") << true << false << 0.0;
        QTest::newRow("an SF3 soundfont") << false << false << 0.0;
        QTest::newRow("GM2, tuned 2 semitones up, in an .rmi") << true << true << 200.0;
    }

    void realTakes()
    {
        QFETCH(bool, rmi);
        QFETCH(bool, gm2);
        QFETCH(double, cents);
        REQUIRE_PRIVATE_SOUND_SERVER();
        QByteArray music = noteWith(gm2 ? 121 : 0, 0);
        if (gm2) {
            MidiWriter writer;
            const int track = writer.addTrack();
            writer.raw(track, 0, bytesOf({0xF0, 5, 0x7E, 0x7F, 0x09, 0x03, 0xF7}));
            writer.raw(track, 0, bytesOf({0xF0, 7, 0x7F, 0x7F, 0x04, 0x04, 0x00, 0x42, 0xF7}));
            writer.raw(track, 0, bytesOf({0xB0, 0, 121}));
            writer.raw(track, 0, bytesOf({0xB0, 32, 0}));
            writer.program(track, 0, 0, 0);
            writer.noteOn(track, ticksFor(0.1), 0, 69);
            writer.noteOff(track, ticksFor(1.1), 0, 69);
            music = writer.bytes();
        }
        const QString midi = writeFixture(dir_.filePath(rmi ? QStringLiteral("take.rmi") : QStringLiteral("take.mid")),
                                          rmi ? riffMidi(music, tinySoundFont(), 0) : music);
        const QString output = dir_.filePath(QStringLiteral("take.wav"));
        QFile::remove(output);
        TakeRequest request = takeRequest(QFile::encodeName(midi), QFile::encodeName(output), SoundOrigin::Synthesizer);
        if (!rmi)
            request.sound.soundFonts = {QFile::encodeName(writeFixture(dir_.filePath(QStringLiteral("take.sf3")),
                                                                       tinySoundFont({}, SampleCoding::OggVorbis)))};
        const TakeFactory takes = standardTakes();     // holds what its takes share
        std::unique_ptr<Take> take = takes(request);
        std::optional<TakeResult> result;
        connect(take.get(), &Take::finished, this, [&](const TakeResult &ended) { result = ended; });
        take->start();
        QVERIFY(QTest::qWaitFor([&] { return result.has_value(); }, 30000));
        QVERIFY2(result->made(), qPrintable(result->message));
        QVERIFY(result->missingPresets.empty());
        const WavContents recorded = readWav(output);
        QVERIFY(recorded.valid);
        // The sine from where it sounds steadily, not the default piano.
        const double expected = 441 * std::pow(2.0, cents / 1200);
        const int64_t from = firstSoundFrame(recorded) + 11025;
        QVERIFY(std::abs(centsBetween(frequencyNear(recorded, from, 22050, expected), expected)) < 1);
        QVERIFY(std::abs(dominantFrequency(recorded, from, 22050) - expected) <= 1);
    }

    // A take of an .rmi whose bank FluidSynth refuses does not start, and
    // says why, leaving no file.
    void refusedBankTake()
    {
        REQUIRE_PRIVATE_SOUND_SERVER();
        QByteArray broken = tinySoundFont();
        broken.replace(broken.indexOf("pdta"), 4, "xxxx");
        const QString midi = writeFixture(dir_.filePath(QStringLiteral("refused.rmi")), riffMidi(noteWith(0, 0), broken, 0));
        const QString output = dir_.filePath(QStringLiteral("refused.wav"));
        const TakeFactory takes = standardTakes();
        QString why;
        try {
            std::unique_ptr<Take> take = takes(takeRequest(QFile::encodeName(midi), QFile::encodeName(output),
                                                           SoundOrigin::Synthesizer));
            std::optional<TakeResult> result;
            connect(take.get(), &Take::finished, this, [&](const TakeResult &ended) { result = ended; });
            take->start();
            QVERIFY(QTest::qWaitFor([&] { return result.has_value(); }, 30000));
            QVERIFY(!result->made());
            why = result->message;
        } catch (const UserError &error) {
            why = error.message();
        }
        QVERIFY2(why.contains(QStringLiteral("音色バンク")), qPrintable(why));
        QVERIFY(!QFile::exists(output));
    }

private:
    QTemporaryDir dir_;
};

QTEST_GUILESS_MAIN(EmbeddedBanksTest)
#include "tst_embeddedbanks.moc"
