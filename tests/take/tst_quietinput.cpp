// The check of the recording device end to end on the test server, with
// quiet music (a soft flute, well below -40 dBFS): an input that hears
// something else stops the take as it would under loud music, and the
// monitor of the output, which hears the music itself, records it to its end.
#include "midi/MidiFile.h"
#include "midi/Music.h"
#include "synth/MidiRenderer.h"
#include "synth/Synthesizer.h"
#include "take/Takes.h"
#include "core/UserError.h"
#include "support/TakeRequests.h"
#include "support/EnvironmentOverride.h"
#include "support/Files.h"
#include "support/SoundFixtures.h"
#include "support/MidiWriter.h"
#include "support/SoundServer.h"
#include "support/WavAnalysis.h"

#include <QtTest>
#include <algorithm>
#include <cmath>
#include <optional>

using namespace sorvane;

namespace {

// Flute notes with rests, played softly: eight seconds of quiet music whose
// loudness moves.
QByteArray quietMelodyMidi(int velocity)
{
    MidiWriter writer;
    const int track = writer.addTrack();
    writer.program(track, 0, 0, 73);
    const int notes[] = {69, 72, 76, 81};
    for (int i = 0; i < 20; ++i) {
        const int at = ticksFor(0.4 * i);
        writer.noteOn(track, at, 0, notes[i % 4], velocity);
        writer.noteOff(track, at + ticksFor(0.3), 0, notes[i % 4]);
    }
    return writer.bytes();
}

// The median level of the sounding 50 ms cells of the synthesiser's render, in dBFS.
double medianLevel(const QByteArray &midi)
{
    Synthesizer synthesizer;
    MidiRenderer renderer(synthesizer, std::make_shared<const MidiSequence>(parseMidi(midi)));
    std::vector<float> block(size_t(MidiRenderer::blockFrames) * 2);
    std::vector<double> levels;
    double energy = 0;
    int frames = 0;
    while (!renderer.finished()) {
        renderer.renderBlock(block.data());
        for (size_t i = 0; i < block.size(); ++i) {
            energy += double(block[i]) * block[i];
            if (++frames == 2 * 2205) {
                if (energy > 0)
                    levels.push_back(10 * std::log10(energy / frames));
                energy = 0;
                frames = 0;
            }
        }
    }
    if (levels.empty())
        return -200;
    std::nth_element(levels.begin(), levels.begin() + long(levels.size() / 2), levels.end());
    return levels[levels.size() / 2];
}

enum class Input { Monitor, Microphone };

} // namespace

Q_DECLARE_METATYPE(Input)

class QuietInputTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { REQUIRE_PRIVATE_SOUND_SERVER(); }

    void quietMusic_data()
    {
        QTest::addColumn<Input>("input");
        QTest::addColumn<bool>("complete");
        QTest::newRow("the monitor of the output") << Input::Monitor << true;
        QTest::newRow("a microphone hearing a steady tone") << Input::Microphone << false;
    }

    void quietMusic()
    {
        QFETCH(Input, input);
        QFETCH(bool, complete);
        const QByteArray midi = quietMelodyMidi(40);
        // The fixture is what it claims to be: quiet, yet above where judging starts.
        const double level = medianLevel(midi);
        QVERIFY2(level < -42 && level > -58, qPrintable(QString::number(level)));

        const QString sink = QStringLiteral("sorvane_test_quiet_microphone");
        std::optional<ExtraSink> microphone;
        std::optional<Tone> tone;
        std::optional<EnvironmentOverride> source;
        if (input == Input::Microphone) {
            microphone.emplace(sink);
            if (!microphone->loaded())
                QSKIP("the test server cannot load a null sink");
            tone.emplace(sink, 1000.0, 20.0);
            source.emplace("PULSE_SOURCE", (sink + QStringLiteral(".monitor")).toUtf8());
        }

        QTemporaryDir dir;
        bool ended = false, ok = false;
        QString message;
        const TakeFactory takes = standardTakes();
        std::unique_ptr<Take> take;
        try {
            take = takes(takeRequest(QFile::encodeName(writeFixture(dir.filePath("quiet.mid"), midi)),
                                     QFile::encodeName(dir.filePath("out.wav")), SoundOrigin::RecordingDevice));
        } catch (const UserError &error) {
            QFAIL(qPrintable(error.message()));
        }
        connect(take.get(), &Take::finished, this, [&](const TakeResult &result) {
            ended = true;
            ok = result.made();
            message = result.message;
        });
        take->start();
        QVERIFY(QTest::qWaitFor([&] { return ended; }, 40000));
        QVERIFY2(ok == complete, qPrintable(message));
        const WavContents wav = readWav(dir.filePath("out.wav"));
        QVERIFY2(wav.valid, qPrintable(wav.error));
        if (complete) {
            // Every note, to the last one.
            const int64_t first = firstSoundFrame(wav, 4), last = lastSoundFrame(wav, 4);
            QVERIFY(first >= 0);
            QVERIFY2(double(last - first) / 44100 > 7.7, qPrintable(QString::number(double(last - first) / 44100)));
        } else {
            QVERIFY2(message.contains(QStringLiteral("音楽と合いません")), qPrintable(message));
            QVERIFY2(message.contains(sink), qPrintable(message));
            // Stopped by the check, long before the music's end.
            QVERIFY2(wav.seconds() < 8.0, qPrintable(QString::number(wav.seconds())));
        }
    }
};

QTEST_MAIN(QuietInputTest)
#include "tst_quietinput.moc"
