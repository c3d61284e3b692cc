#include "audiofile/Normalizer.h"
#include "core/UserError.h"

#include "audiofile/AudioFileWriter.h"
#include "audiofile/LoudnessMeter.h"

#include <QCoreApplication>
#include <sndfile.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <unistd.h>
#include <vector>

namespace sorvane {

namespace {

struct SndfileCloser
{
    void operator()(SNDFILE *file) const { sf_close(file); }
};
using Sndfile = std::unique_ptr<SNDFILE, SndfileCloser>;

// Below this a take holds no sound worth raising (-120 dBFS).
constexpr double silentPeak = 1e-6;
constexpr sf_count_t chunkFrames = 8192;

QString sndfileReason(SNDFILE *file)
{
    return QString::fromLocal8Bit(sf_strerror(file));
}

} // namespace

// The one gain of the take: its peak to the ceiling, or its loudness to the
// target as far as the ceiling allows. A take whose loudness cannot be
// measured (no 400 ms block of sound above the gate) has its peak raised.
NormalizedTake normalizingGain(double peak, double loudness, const SoundSettings &sound)
{
    NormalizedTake made;
    if (peak < silentPeak)
        return made;
    const double ceilingDb = SoundSettings::normalizedPeakDb - 20.0 * std::log10(peak);
    made.gainDb = ceilingDb;
    if (sound.loudnessTarget != 0 && std::isfinite(loudness)) {
        const double wantedDb = sound.loudnessTarget - loudness;
        made.gainDb = std::min(wantedDb, ceilingDb);
        // A hundredth of a dB is rounding, not a shortfall worth a word.
        made.heldByCeiling = wantedDb > ceilingDb + 0.01;
        made.loudness = loudness + made.gainDb;
    }
    return made;
}

QString normalizeTake(int recordingFd, int normalizedFd, const SoundSettings &sound, const FileTags &tags,
                      NormalizedTake &made, const std::atomic<bool> *stop, const NormalizedTake *given)
{
    const QString stopped = QCoreApplication::translate("Normalizer", "中止しました");
    auto stopping = [stop] { return stop && stop->load(); };
    // Its own descriptor: libsndfile closes what it reads from.
    const int readFd = ::fcntl(recordingFd, F_DUPFD_CLOEXEC, 0);
    if (readFd < 0)
        return systemReason(errno);
    if (::lseek(readFd, 0, SEEK_SET) != 0) {
        const int error = errno;
        ::close(readFd);
        return systemReason(error);
    }
    SF_INFO info{};
    // libsndfile closes readFd whether or not it can open it.
    Sndfile recording(sf_open_fd(readFd, SFM_READ, &info, SF_TRUE));
    if (!recording)
        return sndfileReason(nullptr);

    std::vector<float> chunk(size_t(chunkFrames) * size_t(info.channels));
    if (given) {
        made = *given;
    } else {
        double peak = 0.0;
        std::unique_ptr<LoudnessMeter> meter;
        if (sound.loudnessTarget != 0) {
            try {
                meter = std::make_unique<LoudnessMeter>(info.channels, info.samplerate);
            } catch (const UserError &error) {
                return error.message();
            }
        }
        while (const sf_count_t got = sf_readf_float(recording.get(), chunk.data(), chunkFrames)) {
            if (stopping())
                return stopped;
            for (sf_count_t i = 0; i < got * info.channels; ++i)
                peak = std::max(peak, double(std::fabs(chunk[size_t(i)])));
            if (meter)
                meter->add(chunk.data(), size_t(got));
        }
        made = normalizingGain(peak, meter ? meter->integratedLoudness() : 0.0, sound);
    }
    const double gain = std::pow(10.0, made.gainDb / 20.0);
    if (sf_seek(recording.get(), 0, SEEK_SET) != 0)
        return sndfileReason(recording.get());

    QString why;
    std::unique_ptr<AudioFileWriter> normalized =
        AudioFileWriter::open(normalizedFd, sound.fileFormat, info.samplerate, info.channels, info.frames, why, tags,
                              sound.quality);
    if (!normalized)
        return why;
    // A loop-ready take keeps its loop.
    SF_INSTRUMENT instrument{};
    if (sf_command(recording.get(), SFC_GET_INSTRUMENT, &instrument, sizeof(instrument)) == SF_TRUE
        && instrument.loop_count > 0) {
        if (const QString loop = normalized->markLoop(instrument.loops[0].start, instrument.loops[0].end);
            !loop.isEmpty())
            return loop;
    }
    made.tagsLeftOut = normalized->tagsLeftOut();
    while (const sf_count_t got = sf_readf_float(recording.get(), chunk.data(), chunkFrames)) {
        if (stopping())
            return stopped;
        if (gain != 1.0) {
            for (sf_count_t i = 0; i < got * info.channels; ++i)
                chunk[size_t(i)] = float(chunk[size_t(i)] * gain);
        }
        if (const QString error = normalized->write(chunk.data(), int(got)); !error.isEmpty())
            return error;
    }
    if (sf_error(recording.get()) != SF_ERR_NO_ERROR)
        return sndfileReason(recording.get());
    const QString closed = normalized->close();
    made.decodedPeak = normalized->decodedPeak();
    return closed;
}

} // namespace sorvane
