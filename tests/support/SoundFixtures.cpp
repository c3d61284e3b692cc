/*
 * Supplies sound for tests to record: pacat processes that play into a named sink, a repeatable
 * noise signal and extra null sinks. Each class ties its process or module to the object's
 * lifetime, so the object must be kept for as long as the sound or sink is needed. The samples
 * from pinkNoise are interleaved stereo, the form that SoundPlayer sends to pacat.
 */
#include "SoundFixtures.h"

#include <QByteArray>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>

namespace sorvane {

Tone::Tone(const QString &sink, double frequency, double seconds)
{
    process_.start(QStringLiteral("pacat"), {QStringLiteral("--playback"), QStringLiteral("--device=") + sink,
                                             QStringLiteral("--format=s16le"), QStringLiteral("--rate=44100"),
                                             QStringLiteral("--channels=2"), QStringLiteral("--raw"),
                                             QStringLiteral("--latency-msec=50")});
    // Four bytes a frame, two channels of 16 bits: 15 s make 661500 frames or 2646000 bytes.
    QByteArray samples(int(seconds * 44100) * 4, '\0');
    auto *out = reinterpret_cast<int16_t *>(samples.data());
    for (int i = 0; i < int(seconds * 44100); ++i)
        out[2 * i] = out[2 * i + 1] = int16_t(8000 * std::sin(2 * M_PI * frequency * i / 44100));
    process_.waitForStarted();
    // The write only queues the bytes in QProcess, which passes them on as the event loop runs.
    // The channel is left open, so pacat sees no end of input.
    process_.write(samples);
}

Tone::~Tone()
{
    // Killing drops whatever is still queued, and the wait makes sure that the process is gone
    // before the object is.
    process_.kill();
    process_.waitForFinished();
}

SoundPlayer::SoundPlayer(const QString &sink, const std::vector<int16_t> &samples)
{
    process_.start(QStringLiteral("pacat"), {QStringLiteral("--playback"), QStringLiteral("--device=") + sink,
                                             QStringLiteral("--format=s16le"), QStringLiteral("--rate=44100"),
                                             QStringLiteral("--channels=2"), QStringLiteral("--raw"),
                                             QStringLiteral("--latency-msec=50")});
    process_.waitForStarted();
    process_.write(reinterpret_cast<const char *>(samples.data()), qint64(samples.size() * sizeof(int16_t)));
}

SoundPlayer::~SoundPlayer()
{
    process_.kill();
    process_.waitForFinished();
}

// Makes the noise in floating point first, because its level is known only once all of it exists,
// then scales it to the wanted RMS. The fixed seed gives the same noise on every run.
std::vector<int16_t> pinkNoise(double seconds, double dbfs, int rate)
{
    // White noise through Paul Kellet's filter: -3 dB an octave.
    std::minstd_rand random(20240601);
    std::uniform_real_distribution<double> white(-1.0, 1.0);
    std::vector<double> pink(size_t(seconds * rate));
    double b[7] = {};
    double energy = 0;
    for (double &sample : pink) {
        const double w = white(random);
        b[0] = 0.99886 * b[0] + w * 0.0555179;
        b[1] = 0.99332 * b[1] + w * 0.0750759;
        b[2] = 0.96900 * b[2] + w * 0.1538520;
        b[3] = 0.86650 * b[3] + w * 0.3104856;
        b[4] = 0.55000 * b[4] + w * 0.5329522;
        b[5] = -0.7616 * b[5] - w * 0.0168980;
        // b[6] is used before it is updated below, so it carries the previous white sample;
        // swapping the two lines would change the filter.
        sample = b[0] + b[1] + b[2] + b[3] + b[4] + b[5] + b[6] + w * 0.5362;
        b[6] = w * 0.115926;
        energy += sample * sample;
    }
    // The target RMS is relative to 32768: -20 dBFS asks for 3276.8. Peaks beyond the 16-bit range
    // are clamped below, which at high levels leaves the result a little quieter.
    const double gain = std::pow(10.0, dbfs / 20) * 32768 / std::sqrt(energy / double(pink.size()));
    std::vector<int16_t> samples(2 * pink.size());
    for (size_t i = 0; i < pink.size(); ++i)
        samples[2 * i] = samples[2 * i + 1] = int16_t(std::clamp(pink[i] * gain, -32768.0, 32767.0));
    return samples;
}

ExtraSink::ExtraSink(const QString &name)
{
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                                          QStringLiteral("sink_name=") + name});
    pactl.waitForFinished();
    // pactl prints the index of the new module, which the destructor needs to unload it. If
    // loading fails, nothing is printed and the empty string marks the sink as not loaded.
    module_ = QString::fromLatin1(pactl.readAllStandardOutput()).trimmed();
}

ExtraSink::~ExtraSink()
{
    if (!module_.isEmpty())
        QProcess::execute(QStringLiteral("pactl"), {QStringLiteral("unload-module"), module_});
}

} // namespace sorvane
