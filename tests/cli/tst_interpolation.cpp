#include "support/Files.h"
#include "support/MidiWriter.h"
#include "support/SoundServer.h"
#include "support/WavAnalysis.h"

#include <QtTest>

using namespace sorvane;

// The synthesiser's interpolation (音質, --interpolation) as a user chooses
// it: the default makes the files Sorvane has always made, each other method
// another sound, before and after a reset in the file, and a real-time take
// the same file as the fast conversion.

namespace {

// A bright high note, a GM System On, and the note again.
QByteArray notesAroundAReset()
{
    MidiWriter writer;
    const int track = writer.addTrack();
    writer.program(track, 0, 0, 80);
    writer.noteOn(track, 0, 0, 100);
    writer.noteOff(track, 480, 0, 100);
    writer.raw(track, 600, QByteArray("\xF0\x05\x7E\x7F\x09\x01\xF7", 7));
    writer.program(track, 700, 0, 80);
    writer.noteOn(track, 720, 0, 100);
    writer.noteOff(track, 1200, 0, 100);
    return writer.bytes();
}

// The frames of [from, to) seconds, every channel.
std::vector<int16_t> part(const WavContents &wav, double from, double to)
{
    const auto first = size_t(from * wav.sampleRate) * size_t(wav.channels);
    const auto last = std::min(wav.samples.size(), size_t(to * wav.sampleRate) * size_t(wav.channels));
    return first < last ? std::vector<int16_t>(wav.samples.begin() + qsizetype(first), wav.samples.begin() + qsizetype(last))
                        : std::vector<int16_t>();
}

} // namespace

class InterpolationTest : public QObject
{
    Q_OBJECT

    QTemporaryDir dir_;
    QString midi_;

    // The file sorvane-convert makes of the fixture with these options.
    WavContents made(const QStringList &options, const QString &name)
    {
        const QString out = dir_.filePath(name);
        QProcess program;
        program.start(QStringLiteral(SORVANE_CONVERT), options + QStringList{"-q", "-f", "-o", out, midi_});
        if (!program.waitForFinished(120000) || program.exitCode() != 0) {
            qWarning().noquote() << program.readAllStandardError();
            return {};
        }
        return readWav(out);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        midi_ = writeFixture(dir_.filePath("bright.mid"), notesAroundAReset());
    }

    void eachMethodHasItsSound_data()
    {
        QTest::addColumn<QString>("method");
        QTest::newRow("none") << "none";
        QTest::newRow("linear") << "linear";
        QTest::newRow("7th order") << "7th";
    }

    void eachMethodHasItsSound()
    {
        QFETCH(QString, method);
        const WavContents standard = made({"--interpolation", "4th"}, "4th.wav");
        const WavContents other = made({"--interpolation", method}, method + ".wav");
        QVERIFY(standard.valid && other.valid);
        // The note before the reset and the one after it: a reset puts
        // FluidSynth's channels back to its default, the setting stays.
        QVERIFY(part(other, 0.05, 0.45) != part(standard, 0.05, 0.45));
        QVERIFY(part(other, 0.8, 1.2) != part(standard, 0.8, 1.2));
    }

    void defaultIsFluidSynthsOwn()
    {
        const WavContents standard = made({"--interpolation", "4th"}, "4th.wav");
        const WavContents unchosen = made({}, "default.wav");
        QVERIFY(standard.valid && unchosen.valid);
        QVERIFY(unchosen.samples == standard.samples);
    }

    void realTimeMakesTheFastFile()
    {
        REQUIRE_PRIVATE_SOUND_SERVER();
        const WavContents fast = made({"--interpolation", "7th"}, "fast.wav");
        const WavContents realTime = made({"--interpolation", "7th", "--real-time"}, "real-time.wav");
        QVERIFY(fast.valid && realTime.valid);
        QVERIFY(realTime.samples == fast.samples);
    }
};

QTEST_MAIN(InterpolationTest)
#include "tst_interpolation.moc"
