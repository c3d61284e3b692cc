// The MIDI file reader's entry points: the file read from its path, its
// structure (RIFF wrapper, header, track chunks) and why it is refused.
// Reading each track is in MidiTrackReader.cpp; merging the tracks and
// timing their events in MidiTrackMerge.cpp.
#include "midi/MidiFile.h"
#include "core/Descriptor.h"

#include "core/ByteOrder.h"
#include "midi/MidiFileParser.h"

#include "core/UserError.h"
#include "core/WholeFile.h"

#include <QCoreApplication>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sorvane {

using namespace midifile;

namespace {

// Files are read whole, and their events take five to eight times the
// file's size once parsed: this bounds what one file may take.
constexpr qint64 maxFileBytes = 64 * 1024 * 1024;

bool hasTag(const uint8_t *p, const uint8_t *end, const char *tag)
{
    return end - p >= 4 && std::memcmp(p, tag, 4) == 0;
}

// The DBNK chunk of an INFO list: two bytes, little-endian, 0 to 127.
int bankOffsetIn(ByteRange info)
{
    const uint8_t *p = info.begin;
    while (info.end - p >= 8) {
        const uint32_t size = littleEndian32(p + 4);
        const uint8_t *data = p + 8;
        const size_t available = size_t(info.end - data);
        if (hasTag(p, info.end, "DBNK") && size == 2 && available >= 2 && littleEndian16(data) <= 127)
            return littleEndian16(data);
        if (size >= available)
            break;
        p = data + size + (size & 1);
    }
    return -1;
}

// Returns the whole range as the music when it is not a RIFF MIDI file.
RiffMidi unwrapRiff(ByteRange file)
{
    RiffMidi riff{file};
    if (!hasTag(file.begin, file.end, "RIFF") || file.end - file.begin < 12
        || !hasTag(file.begin + 8, file.end, "RMID"))
        return riff;
    riff.music = {file.end, file.end};
    bool musicFound = false;
    const uint8_t *p = file.begin + 12;
    while (file.end - p >= 8) {
        const uint32_t size = littleEndian32(p + 4);
        const uint8_t *data = p + 8;
        const size_t available = size_t(file.end - data);
        const ByteRange chunk{data, data + std::min<size_t>(size, available)};
        if (hasTag(p, file.end, "data") && !musicFound) {
            riff.music = chunk;
            musicFound = true;
        } else if (hasTag(p, file.end, "LIST") && hasTag(data, file.end, "INFO")) {
            riff.bankOffset = bankOffsetIn({data + 4, chunk.end});
        } else if ((hasTag(p, file.end, "RIFF") || hasTag(p, file.end, "LIST"))
                   && (hasTag(data, file.end, "sfbk") || hasTag(data, file.end, "DLS ")) && !riff.bank.begin) {
            riff.bank = {p, chunk.end};
            riff.bankCut = size > available;
            riff.dls = hasTag(data, file.end, "DLS ");
        }
        if (size >= available)
            break;
        p = data + size + (size & 1);    // chunks are padded to an even length
    }
    return riff;
}

// The bank as a file of its own: a RIFF chunk, as a LIST-wrapped one is made.
QByteArray bankFile(ByteRange bank)
{
    QByteArray bytes(reinterpret_cast<const char *>(bank.begin), qsizetype(bank.end - bank.begin));
    bytes.replace(0, 4, "RIFF");
    return bytes;
}

QString lengthTooLong(Int128 seconds)
{
    const auto hours = int64_t(std::min<Int128>(seconds / 3600, INT64_MAX));
    const int minutes = int(seconds % 3600 / 60);
    return QCoreApplication::translate("MidiFile", "演奏時間が %1 時間 %2 分あり、%3 時間を超えています")
        .arg(hours).arg(minutes).arg(maxMusicHours);
}

} // namespace

void ReadingStop::giveUp()
{
    throw Interrupted(QCoreApplication::translate("MidiFile", "読み込みを中止しました"));
}

MidiFileParser::MidiFileParser(const QByteArray &bytes, int sampleRate)
{
    sequence_.sampleRate = sampleRate;
    const auto *begin = reinterpret_cast<const uint8_t *>(bytes.constData());
    file_ = {begin, begin + bytes.size()};
}

MidiSequence MidiFileParser::parse()
{
    if (file_.begin == file_.end)
        throw UserError(QCoreApplication::translate("MidiFile", "ファイルが空です"));
    const RiffMidi riff = unwrapRiff(file_);
    const ByteRange smf = riff.music;
    takeBank(riff);
    if (!hasTag(smf.begin, smf.end, "MThd"))
        throw UserError(QCoreApplication::translate("MidiFile", "MIDI ファイルではありません"));
    if (smf.end - smf.begin < 14)
        throw UserError(QCoreApplication::translate("MidiFile", "ヘッダーが途中で切れています"));
    const uint32_t headerLength = bigEndian32(smf.begin + 4);
    if (headerLength < 6)
        throw UserError(QCoreApplication::translate("MidiFile", "ヘッダーが壊れています"));
    if (uint64_t(smf.end - smf.begin - 8) < headerLength)
        throw UserError(QCoreApplication::translate("MidiFile", "ヘッダーが途中で切れています"));
    const uint8_t *header = smf.begin + 8;
    format_ = header[0] << 8 | header[1];
    setDivision(header[4], header[5]);

    const int declaredTracks = header[2] << 8 | header[3];
    findTracks({header + headerLength, smf.end});
    if (declaredTracks > 0 && tracks_.size() > size_t(declaredTracks))
        tracks_.resize(size_t(declaredTracks));
    chunkCut_.resize(tracks_.size());
    sequence_.declaredTracks = declaredTracks;
    sequence_.foundTracks = int(tracks_.size());
    sequence_.missingTracks = std::max(declaredTracks - int(tracks_.size()), 0);
    if (tracks_.empty())
        throw UserError(QCoreApplication::translate("MidiFile", "トラックがありません"));

    readTexts();
    countEvents();
    Int128 endTime = 0;
    if (format_ == 2) {
        // Independent sequences, each starting where the one before ended.
        for (size_t i = 0; i < tracks_.size(); ++i)
            endTime = mergeTracks(i, i + 1, endTime);
    } else {
        // Format 0 is one track, but a file that declares more is played as
        // format 1; unknown formats too.
        endTime = mergeTracks(0, tracks_.size(), 0);
    }

    if (lastTime_ > maxTime_)
        throw UserError(lengthTooLong(lastTime_ / timeUnitsPerSecond_));
    setEnd(endTime);
    if (sequence_.events.empty())
        refuseEmpty();
    return std::move(sequence_);
}

void MidiFileParser::takeBank(const RiffMidi &riff)
{
    if (riff.bank.begin && riff.bankCut) {
        sequence_.embeddedBankCut = true;
    } else if (riff.bank.begin) {
        sequence_.embeddedBank = bankFile(riff.bank);
        // A SoundFont's bank offset is 1 where the file gives none, as SF2
        // RIFF MIDI files are written; a DLS bank's 0.
        sequence_.embeddedBankOffset = riff.bankOffset >= 0 ? riff.bankOffset : riff.dls ? 0 : 1;
    }
}

// A file of no events is refused, saying why; only a tempo map lasting a
// while plays, as that long a silence.
void MidiFileParser::refuseEmpty()
{
    switch (damage_) {
    case Damage::None:
        if (sequence_.endOfTrackFrame == 0)
            throw UserError(QCoreApplication::translate("MidiFile", "再生するものが何もありません"));
        break;
    case Damage::Cut:
        throw UserError(QCoreApplication::translate("MidiFile", "トラックが途中で切れています"));
    case Damage::NoStatus:
        throw UserError(QCoreApplication::translate("MidiFile", "ステータスバイトのないイベントがあります"));
    case Damage::BadData:
        throw UserError(QCoreApplication::translate("MidiFile", "イベントのデータが壊れています"));
    }
}

// The title is the first track's sequence name before its first note (a
// later one names a section); the copyright notice may stand anywhere in it.
void MidiFileParser::readTexts()
{
    TrackReader reader(tracks_.front(), true);
    bool noteHeard = false;
    while (reader.next()) {
        stop_.look();
        if (reader.kind == TrackReader::Kind::Channel && (reader.status & 0xF0) == 0x90 && reader.data2 > 0)
            noteHeard = true;
        if (reader.kind != TrackReader::Kind::Text)
            continue;
        const QByteArray text(reinterpret_cast<const char *>(reader.payload), qsizetype(reader.payloadSize));
        if (reader.textType == 0x03 && !noteHeard && sequence_.titleText.isEmpty())
            sequence_.titleText = text;
        else if (reader.textType == 0x02 && sequence_.copyrightText.isEmpty())
            sequence_.copyrightText = text;
    }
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
        if (hasTag(p, chunks.end, "MTrk")) {
            tracks_.push_back({data, data + std::min<size_t>(length, available)});
            chunkCut_.push_back(length > available);
        }
        if (length >= available)
            break;
        p = data + length;
    }
}

MidiSequence parseMidi(const QByteArray &bytes, int sampleRate)
{
    MidiSequence sequence = MidiFileParser(bytes, sampleRate).parse();
    sequence.detectedMode = detectMode(sequence);
    return sequence;
}

MidiSequence readMidiFile(const QByteArray &path, int sampleRate)
{
    auto cannotOpen = [&path](int error) {
        if (error == ENOENT)
            return UserError(QCoreApplication::translate("MidiFile", "ファイル %1 が見つかりません").arg(displayPath(path)));
        return UserError(QCoreApplication::translate("MidiFile", "ファイル %1 を開けません (%2)")
                             .arg(displayPath(path), systemReason(error)));
    };
    auto cannotPlay = [&path](const QString &why) {
        return UserError(QCoreApplication::translate("MidiFile", "ファイル %1 を再生できません: %2").arg(displayPath(path), why));
    };

    const WholeFile file = readWholeFile(path, maxFileBytes);
    switch (file.problem) {
    case WholeFile::Problem::None:
        break;
    case WholeFile::Problem::System:
        throw cannotOpen(file.error);
    case WholeFile::Problem::NotRegular:
        throw cannotPlay(QCoreApplication::translate("MidiFile", "通常のファイルではありません"));
    case WholeFile::Problem::TooLarge:
        throw UserError(QCoreApplication::translate("MidiFile", "ファイル %1 は MIDI ファイルとして大きすぎます").arg(displayPath(path)));
    }
    const QByteArray &bytes = file.bytes;

    try {
        return parseMidi(bytes, sampleRate);
    } catch (const Interrupted &) {
        throw Interrupted(QCoreApplication::translate("MidiFile", "ファイル %1 の読み込みを中止しました").arg(displayPath(path)));
    } catch (const UserError &error) {
        throw cannotPlay(error.message());
    }
}

} // namespace sorvane
