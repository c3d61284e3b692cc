/*
 * Copies a floating-point recording into the chosen format through libsndfile, in chunks, so that
 * memory use does not grow with the take. With normalising on, a first pass finds the peak and a
 * second writes the scaled samples; otherwise there is one pass at gain 1. A failure returns its
 * reason as text, and success an empty string.
 */
#include "wav/TakeEncoder.h"

#include <sndfile.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <unistd.h>
#include <vector>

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

int sndfileFormatOf(FileFormat format)
{
    switch (format) {
    case FileFormat::Wav16: return SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    case FileFormat::Wav24: return SF_FORMAT_WAV | SF_FORMAT_PCM_24;
    case FileFormat::WavFloat32: return SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    case FileFormat::Flac16: return SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    case FileFormat::Flac24: return SF_FORMAT_FLAC | SF_FORMAT_PCM_24;
    case FileFormat::OggVorbis: return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    }
    return SF_FORMAT_WAV | SF_FORMAT_PCM_16;
}

QString encodeTake(int recordingFd, int encodedFd, const SoundSettings &sound)
{
    // Its own descriptor: libsndfile closes what it reads from.
    const int readFd = ::dup(recordingFd);
    // The copy shares its offset with recordingFd, so this moves that one too.
    if (readFd < 0 || ::lseek(readFd, 0, SEEK_SET) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    SF_INFO info{};
    Sndfile recording(sf_open_fd(readFd, SFM_READ, &info, SF_TRUE));
    if (!recording) {
        ::close(readFd);
        return sndfileReason(nullptr);
    }

    std::vector<float> chunk(size_t(chunkFrames) * size_t(info.channels));
    double gain = 1.0;
    if (sound.normalize) {
        double peak = 0.0;
        while (const sf_count_t got = sf_readf_float(recording.get(), chunk.data(), chunkFrames)) {
            for (sf_count_t i = 0; i < got * info.channels; ++i)
                peak = std::max(peak, double(std::fabs(chunk[size_t(i)])));
        }
        // A target of -6 dB would be 0.501 of full scale, so a peak of 0.25 would give a gain of
        // about 2. Under silentPeak the gain stays 1, which also keeps a peak of 0 out of the
        // division.
        if (peak >= silentPeak)
            gain = std::pow(10.0, SoundSettings::normalizedPeakDb / 20.0) / peak;
        // The first pass left the reading position at the end.
        if (sf_seek(recording.get(), 0, SEEK_SET) != 0)
            return sndfileReason(recording.get());
    }

    // Cut to nothing, so that older, longer contents leave no tail.
    if (::lseek(encodedFd, 0, SEEK_SET) != 0 || ::ftruncate(encodedFd, 0) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    SF_INFO out{};
    out.samplerate = info.samplerate;
    out.channels = info.channels;
    out.format = sndfileFormatOf(sound.fileFormat);
    Sndfile encoded(sf_open_fd(encodedFd, SFM_WRITE, &out, SF_FALSE));
    if (!encoded)
        return sndfileReason(nullptr);
    // Music louder than full scale is cut off at it, not wrapped round.
    sf_command(encoded.get(), SFC_SET_CLIPPING, nullptr, SF_TRUE);

    while (const sf_count_t got = sf_readf_float(recording.get(), chunk.data(), chunkFrames)) {
        if (gain != 1.0) {
            for (sf_count_t i = 0; i < got * info.channels; ++i)
                chunk[size_t(i)] = float(chunk[size_t(i)] * gain);
        }
        errno = 0;
        if (sf_writef_float(encoded.get(), chunk.data(), got) != got)
            return errno != 0 ? QString::fromLocal8Bit(std::strerror(errno)) : sndfileReason(encoded.get());
    }
    // A read returns 0 at the end and on an error alike; this tells a recording that broke off
    // from one read through.
    if (sf_error(recording.get()) != SF_ERR_NO_ERROR)
        return sndfileReason(recording.get());
    errno = 0;
    // Closing completes the header and can fail, so its result counts; release() keeps the deleter
    // from closing a second time.
    if (sf_close(encoded.release()) != 0)
        return errno != 0 ? QString::fromLocal8Bit(std::strerror(errno)) : QStringLiteral("ヘッダーを書き込めません");
    return {};
}
