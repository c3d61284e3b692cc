#pragma once

#include "core/AudioFormat.h"
#include "core/FileFormats.h"
#include "core/FileQuality.h"
#include "core/FileTags.h"
#include "audiofile/SoundFile.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace sorvane {

struct AudioFileOpening;

// Writes sound into a file of one of the formats, through a descriptor that
// the caller made and keeps (libsndfile writes through a copy of it).
// Floats come in, as the synthesiser renders them; they are converted once,
// here, to the format's own samples (see SampleConversion.h).
//
// A WAV file counts its sizes in 32 bits: one that may grow past that is
// written as RF64 from its first byte, so that a take of many hours is whole.
// Every other WAV file is the plain PCM form every reader knows.
//
// Not thread-safe: one thread writes.
class AudioFileWriter
{
public:
    // Starts the file at the descriptor's offset 0, emptying it first.
    // maxFrames is as many frames as the file can come to hold. tags are
    // written into the file's head; quality (see FileQuality.h) sets a
    // lossy format's encoder. The opening holds the writer, or none and
    // the reason (the system's or libsndfile's).
    static AudioFileOpening open(int fd, FileFormat format, int sampleRate, int channels, int64_t maxFrames,
                                 const FileTags &tags = {}, int quality = fileQuality::formatDefault);
    ~AudioFileWriter();

    AudioFileWriter(const AudioFileWriter &) = delete;
    AudioFileWriter &operator=(const AudioFileWriter &) = delete;

    // Marks a loop, frames [start, end), that a player repeats: in a WAV
    // file the sampler chunk (smpl) that game engines and samplers read, in
    // a FLAC or Ogg file the Vorbis comments LOOPSTART and LOOPLENGTH
    // (written at close()). Only before the first write. Returns an empty
    // string, or the reason.
    QString markLoop(int64_t start, int64_t end);

    // Appends frames of interleaved floats. Returns an empty string, or the
    // reason (a full disk, the size limit of a plain WAV file).
    QString write(const float *samples, int frames);
    // Brings the header's sizes up to date with what was written, where the
    // format has such sizes (WAV and RF64), so that the file is valid as it
    // stands should the program die.
    void updateHeader();
    // Completes the file. Returns an empty string, or the reason. A FLAC or
    // Ogg file is read back: libsndfile does not report a last write that
    // failed (a full disk), and the file must hold every frame written.
    QString close();

    int64_t framesWritten() const { return framesWritten_; }
    // After close(), for a lossy format: the highest |sample| of the file
    // as a decoder reads it back (an encoder's peaks are not its input's);
    // -1 for other formats.
    double decodedPeak() const { return decodedPeak_; }
    // The tags that the format could not hold (an MP3's are Latin-1 only),
    // named for the user; empty when every tag was written.
    const QString &tagsLeftOut() const { return tagsLeftOut_; }
    bool isRf64() const { return rf64_; }

    // The data bytes from which a WAV file is written as RF64; tests lower it
    // to make RF64 files of a few seconds.
    static int64_t wavDataLimit();
    static void setWavDataLimit(int64_t bytes);

private:
    AudioFileWriter(SoundFile file, int fd, FileFormat format, int channels, bool rf64);
    QString checkReadBack();
    QString reasonOf(int64_t written, int64_t wanted);

    SoundFile file_;
    int fd_;                    // the caller's
    FileFormat format_;
    int channels_;
    bool rf64_;
    int64_t framesWritten_ = 0;
    double decodedPeak_ = -1;
    std::pair<int64_t, int64_t> commentedLoop_{-1, -1};     // FLAC and Ogg: written at close()
    QString tagsLeftOut_;
    std::vector<int16_t> shorts_;
    std::vector<int32_t> ints_;
};

// What AudioFileWriter::open() made: the writer, or none and the reason.
struct AudioFileOpening
{
    std::unique_ptr<AudioFileWriter> writer;
    QString problem;
};

} // namespace sorvane
