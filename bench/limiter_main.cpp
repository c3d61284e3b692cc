// What the loudness target's limiter costs: one minute of a float recording,
// quiet with a loud moment every ten seconds, made into a 16-bit WAV file
// at -14 LUFS (the limiter's passes: true peaks, the gain measured again
// after limiting, the file written through the limiter), against the same
// recording at -30 LUFS, reached by its one gain (a pass to measure, one to
// write). Timed on processor time, the best of three.
//
//   sorvane_bench_limiter
#include "audiofile/Normalizer.h"
#include "core/SoundSettings.h"

#include <QCoreApplication>
#include <QTemporaryFile>

#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

using namespace sorvane;

namespace {

constexpr int rate = 48000;
constexpr int seconds = 60;

double processorSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Three quiet sines, and every ten seconds a 60 ms chord near full scale.
bool writeRecording(int fd)
{
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE *file = sf_open_fd(fd, SFM_WRITE, &info, SF_FALSE);
    if (!file)
        return false;
    std::vector<float> frames(size_t(rate) * 2);
    for (int second = 0; second < seconds; ++second) {
        for (int i = 0; i < rate; ++i) {
            const double t = second + double(i) / rate;
            double value = 0.03 * (std::sin(2 * M_PI * 220 * t) + std::sin(2 * M_PI * 330 * t) + std::sin(2 * M_PI * 495 * t));
            if (second % 10 == 5 && i < rate * 6 / 100)
                value += 0.3 * (std::sin(2 * M_PI * 110 * t) + std::sin(2 * M_PI * 1650 * t) + std::sin(2 * M_PI * 4950 * t));
            frames[size_t(i) * 2] = float(value);
            frames[size_t(i) * 2 + 1] = float(value * 0.9);
        }
        sf_writef_float(file, frames.data(), rate);
    }
    return sf_close(file) == 0;
}

// The processor time of the best of three, and what the last one made.
std::pair<double, NormalizedTake> timed(int recording, int normalized, double target)
{
    SoundSettings sound;
    sound.normalize = true;
    sound.loudnessTarget = target;
    double best = 1e9;
    NormalizedTake made;
    for (int run = 0; run < 3; ++run) {
        const double start = processorSeconds();
        made = normalizeTake(recording, normalized, sound, {});
        best = std::min(best, processorSeconds() - start);
    }
    return {best, made};
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryFile recording, normalized;
    if (!recording.open() || !normalized.open() || !writeRecording(dup(recording.handle()))) {
        std::fprintf(stderr, "cannot make the recording\n");
        return 1;
    }
    const auto [byGain, gainMade] = timed(recording.handle(), normalized.handle(), -30.0);
    const auto [limited, limitMade] = timed(recording.handle(), normalized.handle(), -14.0);
    if (!gainMade.problem.isEmpty() || !limitMade.problem.isEmpty()) {
        std::fprintf(stderr, "%s%s\n", qPrintable(gainMade.problem), qPrintable(limitMade.problem));
        return 1;
    }
    std::printf("%d s of stereo floats at %d Hz into WAV 16\n\n", seconds, rate);
    std::printf("| loudness target | limited | processor time per minute | against the gain alone |\n|---|---:|---:|---:|\n");
    std::printf("| -30 LUFS (one gain) | %.1f dB | %.3f s | 1.00× |\n", gainMade.limitedDb, byGain);
    std::printf("| -14 LUFS (limiter) | %.1f dB | %.3f s | %.2f× |\n", limitMade.limitedDb, limited, limited / byGain);
    return 0;
}
