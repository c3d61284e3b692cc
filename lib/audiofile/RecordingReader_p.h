#pragma once

// A take's floating-point recording read back a chunk at a time, by the
// normalising passes (Normalizer.cpp, LoudnessLimiting.cpp). Not for other
// folders.

#include "audiofile/SoundFile.h"

#include <QCoreApplication>
#include <QString>
#include <atomic>
#include <sndfile.h>
#include <vector>

namespace sorvane {

struct RecordingReader
{
    static constexpr sf_count_t chunkFrames = 8192;

    SoundFile file;
    SF_INFO info{};
    std::vector<float> chunk;
    const std::atomic<bool> *stop = nullptr;

    // Opens the recording at fd, from its start; the reason, or empty.
    QString open(int fd)
    {
        SoundFileOpening opening = openSoundFile(fd, SoundFileMode::Read, info);
        if (!opening.file)
            return opening.problem;
        file = std::move(opening.file);
        chunk.resize(size_t(chunkFrames) * size_t(info.channels));
        return {};
    }
    // Back to its start for another pass; the reason, or empty.
    QString rewind()
    {
        return sf_seek(file.get(), 0, SEEK_SET) == 0 ? QString() : soundFileReason(file.get());
    }
    bool stopping() const { return stop && stop->load(); }
    // The next chunk's frames: 0 at the end.
    sf_count_t read() { return sf_readf_float(file.get(), chunk.data(), chunkFrames); }
    // Whether the pass that read() ended was cut short by a fault.
    QString readFault() const
    {
        return sf_error(file.get()) == SF_ERR_NO_ERROR ? QString() : soundFileReason(file.get());
    }

    static QString stoppedReason() { return QCoreApplication::translate("Normalizer", "中止しました"); }
};

} // namespace sorvane
