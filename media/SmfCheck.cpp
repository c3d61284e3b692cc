/*
 * Walks the raw bytes of a Standard MIDI File once from front to back and stops at the first
 * problem, which it returns as a phrase. checkStandardMidiFile() reads the header and steps from
 * chunk to chunk; each MTrk chunk goes to checkTrack() with a Reader of its own, limited to that
 * chunk, so a broken event cannot run on into the next one. Reader does not check its fixed-size
 * reads, so has() or remaining() has to be asked first.
 */
#include "media/SmfCheck.h"

namespace {

// Cursor over bytes it does not own; the buffer must outlive it. pos_ must not pass size_, or the
// unsigned difference in has() and remaining() would wrap round to a huge number.
class Reader
{
public:
    Reader(const unsigned char *data, size_t size) : data_(data), size_(size) {}

    bool has(size_t n) const { return size_ - pos_ >= n; }
    size_t pos() const { return pos_; }
    size_t remaining() const { return size_ - pos_; }
    unsigned char byte() { return data_[pos_++]; }
    unsigned char peek() const { return data_[pos_]; }
    void skip(size_t n) { pos_ += n; }
    uint32_t be32()
    {
        // The casts come before the shifts because a byte of 0x80 or more, shifted left by 24,
        // would not fit a signed int.
        uint32_t v = uint32_t(data_[pos_]) << 24 | uint32_t(data_[pos_ + 1]) << 16
                     | uint32_t(data_[pos_ + 2]) << 8 | data_[pos_ + 3];
        pos_ += 4;
        return v;
    }
    uint16_t be16()
    {
        uint16_t v = uint16_t(data_[pos_] << 8 | data_[pos_ + 1]);
        pos_ += 2;
        return v;
    }
    bool tag(const char *four) const
    {
        return has(4) && data_[pos_] == four[0] && data_[pos_ + 1] == four[1]
               && data_[pos_ + 2] == four[2] && data_[pos_ + 3] == four[3];
    }
    // Variable-length quantity: at most four bytes.
    bool vlq(uint32_t &value)
    {
        // Seven bits a byte, with the high bit set on all but the last: 0x81 0x48 gives 1 << 7 |
        // 0x48 = 200. Fails when the data runs out or the fourth byte still has its high bit set.
        value = 0;
        for (int i = 0; i < 4; ++i) {
            if (!has(1))
                return false;
            const unsigned char b = byte();
            value = value << 7 | (b & 0x7F);
            if (!(b & 0x80))
                return true;
        }
        return false;
    }

private:
    const unsigned char *data_;
    size_t size_;
    size_t pos_ = 0;
};

int channelDataBytes(unsigned char status)
{
    switch (status & 0xF0) {
    case 0xC0:
    case 0xD0:
        return 1;
    default:
        return 2;
    }
}

// Checks one track's events; r covers exactly the track's data.
QString checkTrack(Reader r, int &events)
{
    unsigned char running = 0;
    bool ended = false;
    while (r.remaining() > 0) {
        if (ended)
            return QStringLiteral("トラックの終わりの後にデータがあります");
        uint32_t delta;
        if (!r.vlq(delta))
            return QStringLiteral("トラックが途中で切れています");
        if (!r.has(1))
            return QStringLiteral("トラックが途中で切れています");
        unsigned char status = r.peek();
        if (status & 0x80) {
            r.skip(1);
        } else {
            // running is 0 while no channel status is in force. The byte peeked at stays unread,
            // as it is already the first data byte: after 90 3C 40, an event 3C 00 is taken as 90
            // 3C 00.
            if (!running)
                return QStringLiteral("ステータスバイトのないイベントがあります");
            status = running;
        }
        if (status == 0xFF) {
            running = 0;
            if (!r.has(1))
                return QStringLiteral("トラックが途中で切れています");
            const unsigned char type = r.byte();
            uint32_t length;
            if (!r.vlq(length) || r.remaining() < length)
                return QStringLiteral("トラックが途中で切れています");
            r.skip(length);
            if (type == 0x2F)
                ended = true;
        } else if (status == 0xF0 || status == 0xF7) {
            running = 0;
            uint32_t length;
            if (!r.vlq(length) || r.remaining() < length)
                return QStringLiteral("トラックが途中で切れています");
            r.skip(length);
        } else if (status >= 0xF1) {
            // 0xF0, 0xF7 and 0xFF were taken above, so this catches 0xF1 to 0xF6 and 0xF8 to 0xFE.
            return QStringLiteral("トラックに使えないイベントがあります");
        } else {
            running = status;
            const int n = channelDataBytes(status);
            if (!r.has(size_t(n)))
                return QStringLiteral("トラックが途中で切れています");
            for (int i = 0; i < n; ++i)
                if (r.byte() & 0x80)
                    return QStringLiteral("イベントのデータが壊れています");
        }
        ++events;
    }
    return {};
}

} // namespace

SmfCheckResult checkStandardMidiFile(const QByteArray &bytes)
{
    auto fail = [](const QString &why) { return SmfCheckResult{std::nullopt, why}; };
    if (bytes.isEmpty())
        return fail(QStringLiteral("ファイルが空です"));

    Reader r(reinterpret_cast<const unsigned char *>(bytes.constData()), size_t(bytes.size()));
    if (!r.tag("MThd"))
        return fail(QStringLiteral("Standard MIDI File ではありません"));
    r.skip(4);
    if (!r.has(4))
        return fail(QStringLiteral("ヘッダーが途中で切れています"));
    const uint32_t headerLength = r.be32();
    // Six bytes hold the three fields read below; a longer header is accepted and its extra bytes
    // are skipped.
    if (headerLength < 6)
        return fail(QStringLiteral("ヘッダーが壊れています"));
    if (r.remaining() < headerLength)
        return fail(QStringLiteral("ヘッダーが途中で切れています"));

    SmfInfo info;
    info.format = r.be16();
    const int declaredTracks = r.be16();
    const uint16_t division = r.be16();
    r.skip(headerLength - 6);
    if (info.format > 2)
        return fail(QStringLiteral("未対応の形式 (フォーマット %1) です").arg(info.format));
    if (division & 0x8000)
        return fail(QStringLiteral("SMPTE タイムコードの時間単位には対応していません"));
    if (division == 0)
        return fail(QStringLiteral("時間単位が 0 です"));
    if (declaredTracks == 0)
        return fail(QStringLiteral("トラックがありません"));
    info.ticksPerQuarter = division;

    // Only MTrk chunks count towards the declared number, and data after the last of them is not
    // looked at. Each pass that goes on consumes at least the eight bytes of a chunk header, so
    // the loop ends.
    while (info.trackCount < declaredTracks) {
        if (r.remaining() == 0)
            return fail(QStringLiteral("トラックが足りません (%1 個のうち %2 個)")
                            .arg(declaredTracks).arg(info.trackCount));
        if (!r.has(8))
            return fail(QStringLiteral("チャンクが途中で切れています"));
        const bool isTrack = r.tag("MTrk");
        r.skip(4);
        const uint32_t length = r.be32();
        if (r.remaining() < length)
            return fail(QStringLiteral("トラックが途中で切れています"));
        if (isTrack) {
            const auto *start = reinterpret_cast<const unsigned char *>(bytes.constData()) + r.pos();
            const QString problem = checkTrack(Reader(start, length), info.eventCount);
            if (!problem.isEmpty())
                return fail(problem);
            ++info.trackCount;
        }
        r.skip(length);   // unknown chunks are skipped, as the format asks
    }
    return SmfCheckResult{info, {}};
}
