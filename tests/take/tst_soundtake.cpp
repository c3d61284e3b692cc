// A take of the synthesiser in real time, through the private sound server,
// in a sound other than the default: the playback and the file at the
// chosen rate, the file in the chosen format holding what was rendered.
#include "support/Files.h"
#include "support/MidiWriter.h"
#include "support/OfflineRender.h"
#include "support/SoundServer.h"
#include "support/TakeRequests.h"
#include "synth/Synthesizer.h"
#include "take/Takes.h"

#include "audiofile/LoudnessMeter.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <sndfile.h>

#include <cmath>

using namespace sorvane;

// Makes one take of a short melody for each row of format and rate, reads the saved file back with
// libsndfile, and compares it with an offline render of the same MIDI file. The row's tolerance
// decides how: zero or more bounds the difference of single samples, below zero compares loudness
// instead. Each row works in its own temporary folder, so rows share no files.
class SoundTakeTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before every data row, so the server is checked for each take.
    void init() { REQUIRE_PRIVATE_SOUND_SERVER(); }

    void roundTrip_data()
    {
        QTest::addColumn<FileFormat>("format");
        QTest::addColumn<int>("rate");
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("tolerance");      // in 16-bit steps
        // Zero demands the very samples of the render; the 24-bit row below may differ by one
        // 16-bit step.
        QTest::newRow("WAV 16, 48 kHz") << FileFormat::Wav16 << 48000 << "take.wav" << 0.0;
        QTest::newRow("FLAC 24, 48 kHz") << FileFormat::Flac24 << 48000 << "take.flac" << 1.0;
        // Lossy: the length to the frame and the loudness, not the samples.
        QTest::newRow("Opus") << FileFormat::Opus << 48000 << "take.opus" << -1.0;
        QTest::newRow("MP3") << FileFormat::Mp3 << 44100 << "take.mp3" << -1.0;
    }

    void roundTrip()
    {
        QFETCH(FileFormat, format);
        QFETCH(int, rate);
        QFETCH(QString, name);
        QFETCH(double, tolerance);
        QTemporaryDir dir;
        const QString midiPath = writeFixture(dir.filePath("melody.mid"), melodyMidi(1.2));
        const QString target = dir.filePath(name);

        TakeRequest request = takeRequest(QFile::encodeName(midiPath), QFile::encodeName(target), SoundOrigin::Synthesizer);
        request.sound.fileFormat = format;
        request.sound.sampleRate = rate;
        TakeFactory takes = standardTakes();
        std::unique_ptr<Take> take = takes(request);
        // The spy is connected before the take starts, so an early end is recorded too.
        QSignalSpy finished(take.get(), &Take::finished);
        take->start();
        QVERIFY(finished.wait(60000));
        QVERIFY2(spiedResult(finished.first()).made(), qPrintable(spiedResult(finished.first()).message));
        QVERIFY(take->progress().done >= take->progress().expected);

        SF_INFO info{};
        SNDFILE *file = sf_open(QFile::encodeName(target).constData(), SFM_READ, &info);
        QVERIFY(file);
        // libsndfile counts frames here, and a stereo frame holds two floats: 48000 frames need
        // 96000.
        std::vector<float> samples(size_t(info.frames) * 2);
        QCOMPARE(sf_readf_float(file, samples.data(), info.frames), info.frames);
        sf_close(file);
        QCOMPARE(info.samplerate, rate);

        Synthesizer synthesizer(Synthesizer::defaultSoundFont(), rate);
        const WavContents render = renderOffline(synthesizer, parsed(fileBytes(midiPath)));
        // Both comparisons below read the file's samples up to the render's length, so equal sizes
        // must be established first.
        QCOMPARE(samples.size(), render.samples.size());
        if (tolerance < 0) {
            LoudnessMeter took(2, rate), rendered(2, rate);
            took.add(samples.data(), render.samples.size() / 2);
            std::vector<float> renderFloats(render.samples.begin(), render.samples.end());
            // The render holds 16-bit steps while the file was read as floats around ±1: 16384
            // becomes 0.5. Unscaled, the two loudnesses would lie about 90 dB apart.
            for (float &sample : renderFloats)
                sample /= 32768.0f;
            rendered.add(renderFloats.data(), renderFloats.size() / 2);
            QVERIFY2(std::fabs(took.integratedLoudness() - rendered.integratedLoudness()) < 0.5,
                     qPrintable(QStringLiteral("%1 against %2 LUFS")
                                    .arg(took.integratedLoudness())
                                    .arg(rendered.integratedLoudness())));
            // The largest difference is never below zero, so a negative tolerance could not pass
            // the check that follows.
            return;
        }
        double worst = 0;
        for (size_t i = 0; i < render.samples.size(); ++i)
            worst = std::max(worst, std::fabs(double(samples[i]) * 32768.0 - render.samples[i]));
        QCOMPARE_LE(worst, tolerance);
    }
};

QTEST_GUILESS_MAIN(SoundTakeTest)
#include "tst_soundtake.moc"
