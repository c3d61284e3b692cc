// Where the music lies in a take's files: the file's first frame is the MIDI
// file's time zero, in a fast conversion and in real time (whose lead-in of
// silence goes to the sound server only), in the mix and in each stem, at
// any rate. Measured on an instrument of a sharp attack, a square wave that
// is at full level within a frame or two of its note.
#include "support/DlsWriter.h"
#include "support/Files.h"
#include "support/MadeTake.h"
#include "support/MidiWriter.h"
#include "support/SoundServer.h"
#include "support/WavAnalysis.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace sorvane;

namespace {

// The second channel's note comes after a rest.
constexpr double secondNoteSeconds = 0.3;

// A square-wave note on channel 1 from time zero, and one on channel 2 from
// secondNoteSeconds, each 0.2 s long, then the End of Track.
QByteArray twoChannelsMidi()
{
    MidiWriter midi;
    const int track = midi.addTrack();
    midi.noteOn(track, 0, 0, 69);
    midi.noteOff(track, ticksFor(0.2), 0, 69);
    midi.noteOn(track, ticksFor(secondNoteSeconds), 1, 76);
    midi.noteOff(track, ticksFor(secondNoteSeconds + 0.2), 1, 76);
    return midi.bytes();
}

// Which of the take's files is looked at.
enum class Heard { Mix, FirstChannel, SecondChannel };

} // namespace

Q_DECLARE_METATYPE(Heard)

class OnsetTest : public QObject
{
    Q_OBJECT

    QTemporaryDir dir_;
    QByteArray squareFont_;
    QString midiPath_;

private slots:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        DlsInstrument square;
        square.square = true;
        square.name = "Square";
        squareFont_ = QFile::encodeName(writeFixture(dir_.filePath("square.dls"), tinyDls(square)));
        midiPath_ = writeFixture(dir_.filePath("piece.mid"), twoChannelsMidi());
    }

    void firstNoteAtItsTime_data()
    {
        QTest::addColumn<Pace>("pace");
        QTest::addColumn<Heard>("heard");
        QTest::addColumn<int>("rate");
        QTest::addColumn<double>("noteSeconds");    // where the file's first note lies in the music
        QTest::newRow("fast, the mix") << Pace::Fast << Heard::Mix << 44100 << 0.0;
        QTest::newRow("real time, the mix") << Pace::RealTime << Heard::Mix << 44100 << 0.0;
        QTest::newRow("fast, the first channel's stem") << Pace::Fast << Heard::FirstChannel << 44100 << 0.0;
        QTest::newRow("real time, a stem after a rest")
            << Pace::RealTime << Heard::SecondChannel << 44100 << secondNoteSeconds;
        QTest::newRow("fast at 48 kHz, a stem after a rest")
            << Pace::Fast << Heard::SecondChannel << 48000 << secondNoteSeconds;
    }

    // The first note sounds within a millisecond of its time in the music,
    // counted from the file's first frame.
    void firstNoteAtItsTime()
    {
        QFETCH(Pace, pace);
        QFETCH(Heard, heard);
        QFETCH(int, rate);
        QFETCH(double, noteSeconds);
        if (pace == Pace::RealTime)
            REQUIRE_PRIVATE_SOUND_SERVER();
        const QString folder = dir_.filePath(QTest::currentDataTag());
        QVERIFY(QDir().mkpath(folder));
        TakeRequest request =
            takeRequest(QFile::encodeName(midiPath_), QFile::encodeName(folder + "/piece.wav"), SoundOrigin::Synthesizer, pace);
        request.sound.soundFonts = {squareFont_};
        request.sound.sampleRate = rate;
        request.sound.stems = heard == Heard::Mix ? StemFiles::None : StemFiles::Only;
        const QString failure = makeTake(standardTakes(), request);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));

        const QString file = heard == Heard::Mix             ? QStringLiteral("piece.wav")
                             : heard == Heard::FirstChannel ? QStringLiteral("piece (ch01 Square).wav")
                                                            : QStringLiteral("piece (ch02 Square).wav");
        const WavContents wav = readWav(folder + '/' + file);
        QVERIFY2(wav.valid, qPrintable(file + ": " + wav.error));
        QCOMPARE(wav.sampleRate, rate);
        const int64_t onset = firstSoundFrame(wav);
        const double late = double(onset) / rate - noteSeconds;
        QVERIFY2(onset >= 0 && std::fabs(late) <= 0.001,
                 qPrintable(QStringLiteral("%1: the note sounds %2 ms after its time").arg(file).arg(late * 1000)));
    }
};

QTEST_GUILESS_MAIN(OnsetTest)
#include "tst_onset.moc"
