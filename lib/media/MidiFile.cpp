#include "media/MidiFile.h"

#include "core/UserError.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <numeric>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Int128 = __int128;

constexpr uint32_t defaultTempo = 500000;   // microseconds per quarter note: 120 bpm

// Files are read whole, and their events take five to eight times the
// file's size once parsed: this bounds what one file may take.
constexpr qint64 maxFileBytes = 64 * 1024 * 1024;

uint32_t bigEndian32(const uint8_t *p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

uint32_t littleEndian32(const uint8_t *p)
{
    return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

bool hasTag(const uint8_t *p, const uint8_t *end, const char *tag)
{
    return end - p >= 4 && std::memcmp(p, tag, 4) == 0;
}

struct ByteRange
{
    const uint8_t *begin;
    const uint8_t *end;
};

// A RIFF MIDI file (RIFF, RMID) carries a Standard MIDI File in its 'data'
// chunk. Returns the range unchanged when it is not one.
ByteRange unwrapRiff(ByteRange file)
{
    if (!hasTag(file.begin, file.end, "RIFF") || file.end - file.begin < 12
        || !hasTag(file.begin + 8, file.end, "RMID"))
        return file;
    const uint8_t *p = file.begin + 12;
    while (file.end - p >= 8) {
        const uint32_t size = littleEndian32(p + 4);
        const uint8_t *data = p + 8;
        const size_t available = size_t(file.end - data);
        if (hasTag(p, file.end, "data"))
            return {data, data + std::min<size_t>(size, available)};
        if (size >= available)
            break;
        p = data + size + (size & 1);    // chunks are padded to an even length
    }
    return {file.end, file.end};
}

// Why a track stopped before its End of Track, worst last: a file that has
// nothing to play is reported with the reason.
enum class Damage { None, Cut, NoStatus, BadData };

// Reads one track's events in file order, yielding those that matter for
// playing: channel messages, system exclusive and tempo changes. Other meta
// events, escapes and stray system bytes are passed over with their time.
// Damage ends the track where it starts: what came before still plays.
class TrackReader
{
public:
    enum class Kind { Channel, Sysex, Tempo };

    TrackReader(ByteRange track) : p_(track.begin), end_(track.end) {}

    // The next event, false once the track has ended.
    bool next();

    int64_t tick = 0;           // of the current event, from the track's start
    Kind kind = Kind::Channel;
    uint8_t status = 0, data1 = 0, data2 = 0;
    const uint8_t *payload = nullptr;   // sysex bytes
    uint32_t payloadSize = 0;
    uint32_t tempo = 0;
    Damage damage = Damage::None;

private:
    bool readLength(uint32_t &value);
    bool stop(Damage why)
    {
        damage = why;
        p_ = end_;
        return false;
    }

    const uint8_t *p_;
    const uint8_t *end_;
    uint8_t running_ = 0;
};

// A variable-length quantity: at most four bytes.
bool TrackReader::readLength(uint32_t &value)
{
    value = 0;
    for (int i = 0; i < 4 && p_ < end_; ++i) {
        const uint8_t b = *p_++;
        value = value << 7 | (b & 0x7F);
        if (!(b & 0x80))
            return true;
    }
    return false;
}

bool TrackReader::next()
{
    for (;;) {
        if (p_ >= end_)
            return false;
        uint32_t delta;
        if (!readLength(delta) || p_ >= end_)
            return stop(Damage::Cut);
        uint8_t status = *p_;
        if (status & 0x80) {
            ++p_;
        } else {
            if (!running_)
                return stop(Damage::NoStatus);
            status = running_;
        }

        if (status < 0xF0) {
            const int count = (status & 0xE0) == 0xC0 ? 1 : 2;   // program change, channel pressure
            if (end_ - p_ < count)
                return stop(Damage::Cut);
            if ((p_[0] & 0x80) || (count == 2 && (p_[1] & 0x80)))
                return stop(Damage::BadData);
            running_ = status;
            tick += delta;
            kind = Kind::Channel;
            this->status = status;
            data1 = p_[0];
            data2 = count == 2 ? p_[1] : 0;
            p_ += count;
            return true;
        }

        // Running status is carried across everything below: files written
        // by others rely on it after meta events, and nothing is lost.
        if (status == 0xFF) {
            if (p_ >= end_)
                return stop(Damage::Cut);
            const uint8_t type = *p_++;
            uint32_t length;
            if (!readLength(length) || uint32_t(end_ - p_) < length)
                return stop(Damage::Cut);
            const uint8_t *data = p_;
            p_ += length;
            tick += delta;
            if (type == 0x2F) {
                p_ = end_;      // whatever follows the End of Track is not played
                return false;
            }
            if (type == 0x51 && length >= 3) {
                const uint32_t value = uint32_t(data[0]) << 16 | uint32_t(data[1]) << 8 | data[2];
                if (value > 0) {
                    kind = Kind::Tempo;
                    tempo = value;
                    return true;
                }
            }
            continue;
        }
        if (status == 0xF0 || status == 0xF7) {
            uint32_t length;
            if (!readLength(length) || uint32_t(end_ - p_) < length)
                return stop(Damage::Cut);
            const uint8_t *data = p_;
            p_ += length;
            tick += delta;
            // F7 packets (escapes and continuations of a divided message) are
            // not sent: the synthesiser acts only on whole short messages.
            if (status == 0xF7)
                continue;
            kind = Kind::Sysex;
            payload = data;
            payloadSize = length > 0 && data[length - 1] == 0xF7 ? length - 1 : length;
            return true;
        }
        // System common and real-time bytes have no place in a file, but
        // some writers leave them in: skip them with their data bytes.
        int dataBytes = status == 0xF2 ? 2 : (status == 0xF1 || status == 0xF3) ? 1 : 0;
        while (dataBytes-- > 0 && p_ < end_ && !(*p_ & 0x80))
            ++p_;
        tick += delta;
    }
}

// Restores a min-heap whose top alone may have grown.
template<typename T>
void siftDown(std::vector<T> &heap)
{
    size_t i = 0;
    for (;;) {
        const size_t left = 2 * i + 1;
        if (left >= heap.size())
            return;
        const size_t right = left + 1;
        const size_t least = right < heap.size() && heap[right] < heap[left] ? right : left;
        if (!(heap[least] < heap[i]))
            return;
        std::swap(heap[i], heap[least]);
        i = least;
    }
}

struct Descriptor
{
    int fd;
    ~Descriptor() { ::close(fd); }
};

QString lengthTooLong(Int128 seconds)
{
    const auto hours = int64_t(std::min<Int128>(seconds / 3600, INT64_MAX));
    const int minutes = int(seconds % 3600 / 60);
    return QStringLiteral("演奏時間が %1 時間 %2 分あり、%3 時間を超えています")
        .arg(hours).arg(minutes).arg(maxMusicHours);
}

} // namespace

// Builds a MidiSequence from the file's bytes in two passes over the tracks:
// the first counts what will be kept, so that the events are allocated once
// at their final size; the second merges the tracks straight from the bytes.
class MidiFileParser
{
public:
    explicit MidiFileParser(const QByteArray &bytes);
    MidiSequence parse();

private:
    void findTracks(ByteRange smf);
    void countEvents();
    // Merges tracks [first, last) by tick, equal ticks in track order, into
    // the sequence starting at time base. Returns the time the group ends.
    Int128 mergeTracks(size_t first, size_t last, Int128 base);
    void keep(const TrackReader &event, Int128 time);

    ByteRange file_;
    int format_ = 0;
    std::vector<ByteRange> tracks_;
    Damage damage_ = Damage::None;

    // Time is counted in units of 1/timeUnitsPerSecond_ s, exactly, so that
    // hours of music convert to frames without drift: with a metrical
    // division a tick is (tempo in microseconds) units of 1/(division * 1e6)
    // s; with SMPTE time a tick is one unit of 1/(frames * ticks per frame) s.
    bool smpte_ = false;
    int64_t smpteUnitsPerTick_ = 1;
    int64_t timeUnitsPerSecond_ = 0;
    int64_t framesNumerator_ = 0;       // frame = time * numerator / denominator, rounded
    int64_t framesDenominator_ = 0;
    Int128 fastTimeLimit_ = 0;          // below it, frames are computed in 64 bits
    Int128 maxTime_ = 0;

    MidiSequence sequence_;
    Int128 lastTime_ = -1;
};

MidiFileParser::MidiFileParser(const QByteArray &bytes)
{
    const auto *begin = reinterpret_cast<const uint8_t *>(bytes.constData());
    file_ = {begin, begin + bytes.size()};
}

MidiSequence MidiFileParser::parse()
{
    if (file_.begin == file_.end)
        throw UserError(QStringLiteral("ファイルが空です"));
    const ByteRange smf = unwrapRiff(file_);
    if (!hasTag(smf.begin, smf.end, "MThd"))
        throw UserError(QStringLiteral("Standard MIDI File ではありません"));
    if (smf.end - smf.begin < 14)
        throw UserError(QStringLiteral("ヘッダーが途中で切れています"));
    const uint32_t headerLength = bigEndian32(smf.begin + 4);
    if (headerLength < 6)
        throw UserError(QStringLiteral("ヘッダーが壊れています"));
    if (uint64_t(smf.end - smf.begin - 8) < headerLength)
        throw UserError(QStringLiteral("ヘッダーが途中で切れています"));
    const uint8_t *header = smf.begin + 8;
    format_ = header[0] << 8 | header[1];
    const uint16_t division = uint16_t(header[4] << 8 | header[5]);

    if (division & 0x8000) {
        smpte_ = true;
        const int framesPerSecond = -int(int8_t(header[4]));
        const int ticksPerFrame = header[5];
        if (ticksPerFrame == 0)
            throw UserError(QStringLiteral("時間単位が 0 です"));
        if (framesPerSecond == 29) {     // drop-frame: 30000/1001 frames a second
            smpteUnitsPerTick_ = 1001;
            timeUnitsPerSecond_ = int64_t(30000) * ticksPerFrame;
        } else {
            timeUnitsPerSecond_ = int64_t(framesPerSecond) * ticksPerFrame;
        }
    } else {
        if (division == 0)
            throw UserError(QStringLiteral("時間単位が 0 です"));
        timeUnitsPerSecond_ = int64_t(division) * 1000000;
    }
    const int64_t common = std::gcd(int64_t(MidiSequence::sampleRate), timeUnitsPerSecond_);
    framesNumerator_ = MidiSequence::sampleRate / common;
    framesDenominator_ = timeUnitsPerSecond_ / common;
    fastTimeLimit_ = (INT64_MAX - framesDenominator_ / 2) / framesNumerator_;
    maxTime_ = Int128(timeUnitsPerSecond_) * 3600 * maxMusicHours;

    const int declaredTracks = header[2] << 8 | header[3];
    findTracks({header + headerLength, smf.end});
    if (declaredTracks > 0 && tracks_.size() > size_t(declaredTracks))
        tracks_.resize(size_t(declaredTracks));
    if (tracks_.empty())
        throw UserError(QStringLiteral("トラックがありません"));

    countEvents();
    if (format_ == 2) {
        // Independent sequences, each starting where the one before ended.
        Int128 time = 0;
        for (size_t i = 0; i < tracks_.size(); ++i)
            time = mergeTracks(i, i + 1, time);
    } else {
        // Format 0 is one track, but a file that declares more is played as
        // format 1; unknown formats too.
        mergeTracks(0, tracks_.size(), 0);
    }

    if (lastTime_ > maxTime_)
        throw UserError(lengthTooLong(lastTime_ / timeUnitsPerSecond_));
    if (sequence_.events.empty()) {
        switch (damage_) {
        case Damage::None:
            break;      // a file with nothing to play, such as a tempo map alone
        case Damage::Cut:
            throw UserError(QStringLiteral("トラックが途中で切れています"));
        case Damage::NoStatus:
            throw UserError(QStringLiteral("ステータスバイトのないイベントがあります"));
        case Damage::BadData:
            throw UserError(QStringLiteral("イベントのデータが壊れています"));
        }
    }
    return std::move(sequence_);
}

// Every track chunk in file order; unknown chunks are skipped, and a chunk
// that runs past the end of the file holds what is there.
void MidiFileParser::findTracks(ByteRange chunks)
{
    const uint8_t *p = chunks.begin;
    while (chunks.end - p >= 8) {
        const uint32_t length = bigEndian32(p + 4);
        const uint8_t *data = p + 8;
        const size_t available = size_t(chunks.end - data);
        if (hasTag(p, chunks.end, "MTrk"))
            tracks_.push_back({data, data + std::min<size_t>(length, available)});
        if (length >= available)
            break;
        p = data + length;
    }
}

void MidiFileParser::countEvents()
{
    size_t events = 0;
    size_t sysexEvents = 0;
    size_t sysexBytes = 0;
    for (const ByteRange &track : tracks_) {
        TrackReader reader(track);
        while (reader.next()) {
            if (reader.kind == TrackReader::Kind::Channel) {
                ++events;
            } else if (reader.kind == TrackReader::Kind::Sysex) {
                ++events;
                ++sysexEvents;
                sysexBytes += reader.payloadSize;
            }
        }
        damage_ = std::max(damage_, reader.damage);
    }
    sequence_.events.reserve(events);
    sequence_.sysexStarts_.reserve(sysexEvents + 1);
    sequence_.sysexStarts_.push_back(0);
    sequence_.sysexBytes_.reserve(sysexBytes);
}

Int128 MidiFileParser::mergeTracks(size_t first, size_t last, Int128 base)
{
    std::vector<TrackReader> readers;
    readers.reserve(last - first);
    for (size_t i = first; i < last; ++i)
        readers.emplace_back(tracks_[i]);

    // Tracks waiting with their next event in a binary heap, the earliest
    // tick (then the lowest track) on top.
    using Waiting = std::pair<int64_t, size_t>;    // tick, track
    std::vector<Waiting> waiting;
    int64_t endTick = 0;
    for (size_t i = 0; i < readers.size(); ++i) {
        if (readers[i].next())
            waiting.push_back({readers[i].tick, i});
        else
            endTick = std::max(endTick, readers[i].tick);
    }
    std::make_heap(waiting.begin(), waiting.end(), std::greater<Waiting>());

    // The tempo in force since segmentTick, which fell at segmentTime.
    int64_t segmentTick = 0;
    Int128 segmentTime = base;
    int64_t unitsPerTick = smpte_ ? smpteUnitsPerTick_ : defaultTempo;
    auto timeAt = [&](int64_t tick) { return segmentTime + Int128(tick - segmentTick) * unitsPerTick; };

    while (!waiting.empty()) {
        TrackReader &reader = readers[waiting.front().second];
        if (reader.kind == TrackReader::Kind::Tempo) {
            // SMPTE time does not depend on tempo.
            if (!smpte_) {
                segmentTime = timeAt(reader.tick);
                segmentTick = reader.tick;
                unitsPerTick = reader.tempo;
            }
        } else {
            keep(reader, timeAt(reader.tick));
        }
        if (reader.next()) {
            // The same track again, most often: put it back in place of
            // the top and let it sink as far as it must.
            waiting.front().first = reader.tick;
            siftDown(waiting);
        } else {
            endTick = std::max(endTick, reader.tick);
            std::pop_heap(waiting.begin(), waiting.end(), std::greater<Waiting>());
            waiting.pop_back();
        }
    }
    return timeAt(endTick);
}

void MidiFileParser::keep(const TrackReader &event, Int128 time)
{
    lastTime_ = time;
    // Past the limit nothing is kept: the file is refused, and only its
    // length is still wanted for the message.
    if (time > maxTime_)
        return;
    const int64_t half = framesDenominator_ / 2;
    const int64_t frame = time <= fastTimeLimit_
                              ? (int64_t(time) * framesNumerator_ + half) / framesDenominator_
                              : int64_t((time * framesNumerator_ + half) / framesDenominator_);
    MidiEvent &out = sequence_.events.emplace_back();
    out.frame = frame;
    out.status = event.kind == TrackReader::Kind::Sysex ? 0xF0 : event.status;
    out.data1 = event.data1;
    out.data2 = event.data2;
    out.sysex = 0;
    if (event.kind == TrackReader::Kind::Sysex) {
        out.data1 = out.data2 = 0;
        out.sysex = uint32_t(sequence_.sysexStarts_.size() - 1);
        sequence_.sysexBytes_.insert(sequence_.sysexBytes_.end(), event.payload, event.payload + event.payloadSize);
        sequence_.sysexStarts_.push_back(uint32_t(sequence_.sysexBytes_.size()));
    }
}

MidiSequence::Payload MidiSequence::sysexData(const MidiEvent &event) const
{
    const uint32_t begin = sysexStarts_[event.sysex];
    return {sysexBytes_.data() + begin, size_t(sysexStarts_[event.sysex + 1] - begin)};
}

MidiSequence parseMidi(const QByteArray &bytes)
{
    return MidiFileParser(bytes).parse();
}

MidiSequence readMidiFile(const QByteArray &path)
{
    auto cannotOpen = [&path](int error) {
        if (error == ENOENT)
            return UserError(QStringLiteral("ファイル %1 が見つかりません").arg(displayPath(path)));
        return UserError(QStringLiteral("ファイル %1 を開けません (%2)")
                             .arg(displayPath(path), QString::fromLocal8Bit(std::strerror(error))));
    };
    auto cannotPlay = [&path](const QString &why) {
        return UserError(QStringLiteral("ファイル %1 を再生できません: %2").arg(displayPath(path), why));
    };

    // Non-blocking only so that a FIFO under a .mid name cannot hold the
    // open; it is refused below, and reads of a regular file never wait.
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        throw cannotOpen(errno);
    const Descriptor closer{fd};
    struct stat info;
    if (::fstat(fd, &info) != 0)
        throw cannotOpen(errno);
    if (S_ISDIR(info.st_mode))
        throw cannotOpen(EISDIR);
    if (!S_ISREG(info.st_mode))
        throw cannotPlay(QStringLiteral("通常のファイルではありません"));
    if (info.st_size > maxFileBytes)
        throw UserError(QStringLiteral("ファイル %1 は MIDI ファイルとして大きすぎます").arg(displayPath(path)));

    QByteArray bytes(qsizetype(info.st_size), Qt::Uninitialized);
    qsizetype got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, size_t(bytes.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw cannotOpen(errno);
        if (n == 0)
            break;      // the file shrank while being read
        got += n;
    }
    bytes.truncate(got);

    try {
        return parseMidi(bytes);
    } catch (const UserError &error) {
        throw cannotPlay(error.message());
    }
}
