/*
 * Encodes interleaved floats through libsndfile onto a descriptor that stays the caller's. open()
 * picks the container, empties the file and sends quality and tags before any sound; markLoop()
 * may follow, then write() as often as needed, then close(). Failures come back as text for the
 * user, an empty string meaning success. A WAV file is finished once libsndfile closes it; other
 * formats are then reopened through the same descriptor, checked against framesWritten_ and given
 * any loop comments, so the descriptor must be readable as well as writable.
 */
#include "audiofile/AudioFileWriter.h"

#include "core/UserError.h"

#include "core/SampleConversion.h"
#include "audiofile/LoopComments.h"

#include <QCoreApplication>
#include <QStringList>
#include <cmath>
#include <sndfile.h>
#include <vector>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace sorvane {

namespace {

// The RIFF size field is 32 bits; the header takes the rest.
std::atomic<int64_t> dataLimit{0xFFFFFFFFLL - 4096};

// Bytes of one sample in the file, not in memory: a 24-bit sample counts 3 although write() hands
// it to libsndfile in a 32-bit int. The size checks in open() and write() both rest on this
// figure.
int bytesPerSampleIn(FileFormat format)
{
    switch (rowOf(format).sampleFormat) {
    case SampleFormat::Int16: return 2;
    case SampleFormat::Int24: return 3;
    case SampleFormat::Float32: return 4;
    }
    // Reached only by an enum value outside the cases; taking the largest size makes the size
    // checks err on the high side.
    return 4;
}

// Sets the encoder of a lossy format before anything is written.
bool setQuality(SNDFILE *file, FileFormat format, int quality)
{
    const int effective = fileQuality::effective(format, quality);
    if (effective == fileQuality::formatDefault || fileQuality::isLibraryDefault(format, effective))
        return true;
    double level = fileQuality::compressionLevel(format, effective);
    if (sf_command(file, SFC_SET_COMPRESSION_LEVEL, &level, sizeof level) != SF_TRUE)
        return false;
    // The level first: libsndfile reads it again for the mode, and refuses
    // a mode while it has none.
    int mode = SF_BITRATE_MODE_VARIABLE;
    return format != FileFormat::Mp3 || sf_command(file, SFC_SET_BITRATE_MODE, &mode, sizeof mode) == SF_TRUE;
}

// Writes the tags the format holds; returns the names of those it cannot.
QString setTags(SNDFILE *file, FileFormat format, const FileTags &tags)
{
    QStringList leftOut;
    // An empty text is skipped without being reported; only a text that the format cannot hold or
    // libsndfile refuses lands in leftOut.
    auto set = [&](int which, const QString &text, const QString &name) {
        if (text.isEmpty())
            return;
        // LAME writes an ID3 text as Latin-1: other text would be garbled.
        QByteArray bytes = text.toUtf8();
        if (rowOf(format).latin1Tags) {
            const bool fits = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() <= 0xFF; });
            if (!fits) {
                leftOut << name;
                return;
            }
            // Replaces the UTF-8 bytes: é is C3 A9 in UTF-8 but the single byte E9 in Latin-1.
            bytes = text.toLatin1();
        }
        if (sf_set_string(file, which, bytes.constData()) != 0)
            leftOut << name;
    };
    set(SF_STR_TITLE, tags.title, QCoreApplication::translate("AudioFileWriter", "曲名"));
    set(rowOf(format).copyrightField, tags.copyright, QCoreApplication::translate("AudioFileWriter", "著作権表示"));
    return leftOut.join(QCoreApplication::translate("AudioFileWriter", "と"));
}

} // namespace

int64_t AudioFileWriter::wavDataLimit()
{
    return dataLimit;
}

// One limit serves every writer in the process. The container is chosen in open(), so a later
// change cannot turn an open file into RF64, but it does move the point at which write() refuses.
void AudioFileWriter::setWavDataLimit(int64_t bytes)
{
    dataLimit = bytes;
}

AudioFileOpening AudioFileWriter::open(int fd, FileFormat format, int sampleRate, int channels, int64_t maxFrames,
                                      const FileTags &tags, int quality)
{
    const FileFormatRow &row = rowOf(format);
    // Checked before the file is touched: a refused rate leaves its contents as they were.
    if (row.onlyRate > 0 && sampleRate != row.onlyRate)
        return {nullptr, QCoreApplication::translate("AudioFileWriter", "%1 は %2 Hz でしか作れません").arg(displayNameOf(format)).arg(row.onlyRate)};
    // With the initial limit of 4294963199 bytes, stereo Float32 takes 8 bytes a frame: 536870399
    // frames still make a plain WAV, one more makes RF64. At 48000 Hz that is a little over three
    // hours.
    const bool rf64 = row.isWav && maxFrames * channels * bytesPerSampleIn(format) > dataLimit;
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = channels;
    // Swaps the container only; the submask keeps the sample encoding of the row.
    info.format = rf64 ? (SF_FORMAT_RF64 | (row.sndfileFormat & SF_FORMAT_SUBMASK)) : row.sndfileFormat;
    // ftruncate() does not move the offset, so the seek is needed too: writing from an old offset
    // would leave a gap of zeros at the start.
    if (::lseek(fd, 0, SEEK_SET) != 0 || ::ftruncate(fd, 0) != 0)
        return {nullptr, systemReason(errno)};
    SoundFileOpening opening = openSoundFile(fd, SoundFileMode::Write, info);
    if (!opening.file)
        return {nullptr, opening.problem};
    // Taken before the move below empties opening.file. The writer owns the handle from then on,
    // and lives until the return, so soundFileReason() can still ask it why the quality was
    // refused.
    SNDFILE *file = opening.file.get();
    std::unique_ptr<AudioFileWriter> writer(new AudioFileWriter(std::move(opening.file), fd, format, channels, rf64));
    if (!setQuality(file, format, quality)) {
        return {nullptr, QCoreApplication::translate("AudioFileWriter", "%1 の品質 %2 を設定できません (%3)")
                             .arg(displayNameOf(format))
                             .arg(fileQuality::effective(format, quality))
                             .arg(soundFileReason(file))};
    }
    // A tag that does not fit is noted, not treated as a failure: the opening still succeeds.
    writer->tagsLeftOut_ = setTags(file, format, tags);
    return {std::move(writer), {}};
}

AudioFileWriter::AudioFileWriter(SoundFile file, int fd, FileFormat format, int channels, bool rf64)
    : file_(std::move(file)), fd_(fd), format_(format), channels_(channels), rf64_(rf64)
{
}

AudioFileWriter::~AudioFileWriter() = default;

QString AudioFileWriter::write(const float *samples, int frames)
{
    if (!file_)
        return QCoreApplication::translate("AudioFileWriter", "ファイルは既に閉じています");
    const FileFormatRow &row = rowOf(format_);
    // The whole block is refused before any of it is written. open() compared the same product for
    // maxFrames, so a caller that keeps to maxFrames does not get here unless the limit was
    // lowered meanwhile.
    if (row.isWav && !rf64_
        && (framesWritten_ + frames) * channels_ * bytesPerSampleIn(format_) > dataLimit)
        return QCoreApplication::translate("AudioFileWriter", "WAV ファイルの大きさの上限 (4 GiB) に達しました");
    const size_t count = size_t(frames) * size_t(channels_);
    // Cleared so that reasonOf() does not report an error left over from an earlier call.
    errno = 0;
    sf_count_t written = 0;
    switch (row.sampleFormat) {
    case SampleFormat::Int16:
        shorts_.resize(count);
        toInt16(samples, shorts_.data(), count);
        written = sf_writef_short(file_.get(), shorts_.data(), frames);
        break;
    case SampleFormat::Int24:
        // libsndfile keeps the top 24 bits of an int: exact for these.
        ints_.resize(count);
        // The shift is done unsigned because the sample may be negative: -1 becomes 0xFFFFFF00,
        // whose top 24 bits are -1 again.
        for (size_t i = 0; i < count; ++i)
            ints_[i] = int32_t(uint32_t(toInt24(samples[i])) << 8);
        written = sf_writef_int(file_.get(), ints_.data(), frames);
        break;
    case SampleFormat::Float32:
        written = sf_writef_float(file_.get(), samples, frames);
        break;
    }
    return reasonOf(written, frames);
}

QString AudioFileWriter::reasonOf(int64_t written, int64_t wanted)
{
    // A short write still counts the frames that went in, even though the caller gets a reason.
    if (written > 0)
        framesWritten_ += written;
    if (written == wanted)
        return {};
    return errno != 0 ? systemReason(errno) : soundFileReason(file_.get());
}

QString AudioFileWriter::markLoop(int64_t start, int64_t end)
{
    // An empty loop is refused along with a reversed one. The upper bound comes from the 32-bit
    // loop fields of the WAV instrument, but it is applied to every format.
    if (!file_ || framesWritten_ > 0 || start < 0 || end <= start || end > UINT32_MAX)
        return QCoreApplication::translate("AudioFileWriter", "ループの位置を書き込めません");
    // Refused before a sound is made rather than once the music is done.
    if (!rowOf(format_).holdsLoop)
        return QCoreApplication::translate("AudioFileWriter", "%1 のファイルにはループの位置を書く場所がありません")
            .arg(displayNameOf(format_));
    if (!rowOf(format_).isWav) {
        // Room for the comments, written once the file is complete.
        if (sf_set_string(file_.get(), SF_STR_COMMENT, loopPlaceholder(start, end).constData()) != 0)
            return soundFileReason(file_.get());
        // Set only once the placeholder is accepted. An accepted end is at least 1, so close() can
        // take a second value of 0 or less as no loop.
        commentedLoop_ = {start, end};
        return {};
    }
    // The loop travels in an instrument, so the other fields must make sense to a sampler: root
    // key 60 (middle C), valid over all MIDI keys and velocities.
    SF_INSTRUMENT instrument{};
    instrument.basenote = 60;
    instrument.velocity_lo = instrument.key_lo = 0;
    instrument.velocity_hi = instrument.key_hi = 127;
    instrument.loop_count = 1;
    instrument.loops[0].mode = SF_LOOP_FORWARD;
    instrument.loops[0].start = uint32_t(start);
    instrument.loops[0].end = uint32_t(end);     // written as the last frame of the loop
    instrument.loops[0].count = 0;              // for ever
    if (sf_command(file_.get(), SFC_SET_INSTRUMENT, &instrument, sizeof(instrument)) != SF_TRUE)
        return soundFileReason(file_.get());
    // Nothing written yet: the header grows, and the data begin after it.
    sf_command(file_.get(), SFC_UPDATE_HEADER_NOW, nullptr, 0);
    return {};
}

void AudioFileWriter::updateHeader()
{
    if (file_ && rowOf(format_).isWav)
        sf_command(file_.get(), SFC_UPDATE_HEADER_NOW, nullptr, 0);
}

QString AudioFileWriter::close()
{
    if (!file_)
        return QCoreApplication::translate("AudioFileWriter", "ファイルは既に閉じています");
    errno = 0;
    // Completing a WAV header rewrites bytes that are already on disk, so it
    // works on a full disk too; FLAC and Ogg write their last frames here.
    if (sf_close(file_.release()) != 0)
        return errno != 0 ? systemReason(errno) : QCoreApplication::translate("AudioFileWriter", "ヘッダーを書き込めません");
    // Kept because reading the file back may change errno, while the cause of missing frames is
    // more likely the error met during closing.
    const int closeError = errno;
    if (rowOf(format_).isWav)
        return {};
    const QString readBack = checkReadBack();
    if (!readBack.isEmpty())
        return closeError != 0 ? systemReason(closeError) : readBack;
    if (commentedLoop_.second <= 0)
        return {};
    // Whatever is not Ogg Vorbis goes to the FLAC writer, so another format that holds loops as
    // comments needs a branch of its own here. Both work on fd_, as libsndfile's handle is gone by
    // now.
    return format_ == FileFormat::OggVorbis ? writeOggLoop(fd_, commentedLoop_.first, commentedLoop_.second)
                                            : writeFlacLoop(fd_, commentedLoop_.first, commentedLoop_.second);
}

QString AudioFileWriter::checkReadBack()
{
    SF_INFO info{};
    const SoundFileOpening opening = openSoundFile(fd_, SoundFileMode::Read, info);
    if (!opening.file)
        return opening.problem;
    if (rowOf(format_).lossy) {
        // Sized in samples for 4096 frames; at least one channel is assumed so that the buffer is
        // never empty.
        std::vector<float> block(size_t(4096) * size_t(std::max(info.channels, 1)));
        double peak = 0;
        while (const sf_count_t got = sf_readf_float(opening.file.get(), block.data(), 4096))
            for (sf_count_t i = 0; i < got * info.channels; ++i)
                peak = std::max(peak, double(std::fabs(block[size_t(i)])));
        // Stored before the frame count is checked, so it is set even when that check fails. A
        // silent file gives 0, not the -1 that means unmeasured.
        decodedPeak_ = peak;
    }
    if (info.frames != framesWritten_)
        return QCoreApplication::translate("AudioFileWriter", "ファイルの終わりを書き込めません (%1 フレーム中 %2 フレーム)")
            .arg(framesWritten_)
            .arg(info.frames);
    return {};
}

} // namespace sorvane
