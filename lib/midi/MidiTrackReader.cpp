#include "midi/MidiTrackReader.h"

namespace sorvane {

namespace midifile {

namespace {

// A text (01) or marker (06) event that says loopStart or loopEnd, in any
// case, as game music marks its loop.
// Any case, and with the spaces a sequencer may leave around it.
bool saysWord(const uint8_t *data, uint32_t length, const char *word)
{
    const auto space = [](uint8_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == 0; };
    while (length > 0 && space(data[0])) {
        ++data;
        --length;
    }
    while (length > 0 && space(data[length - 1]))
        --length;
    uint32_t i = 0;
    for (; word[i]; ++i)
        if (i >= length || (data[i] | 0x20) != (word[i] | 0x20))
            return false;
    return i == length;
}

} // namespace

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

// A channel message, in running status or not: its data bytes.
bool TrackReader::readChannelMessage(uint8_t status, uint32_t delta)
{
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

TrackReader::Step TrackReader::cut()
{
    stop(Damage::Cut);
    return Step::Ended;
}

// A meta event: yielded when it is a text (to a reader of texts), a tempo
// or a loop point; the End of Track ends the track.
TrackReader::Step TrackReader::readMeta(uint32_t delta)
{
    if (p_ >= end_)
        return cut();
    const uint8_t type = *p_++;
    uint32_t length;
    if (!readLength(length) || uint32_t(end_ - p_) < length)
        return cut();
    const uint8_t *data = p_;
    p_ += length;
    tick += delta;
    if (type == 0x2F) {
        p_ = end_;      // whatever follows the End of Track is not played
        return Step::Ended;
    }
    if (texts_ && type >= 0x01 && type <= 0x0F) {
        kind = Kind::Text;
        textType = type;
        payload = data;
        payloadSize = length;
        return Step::Yielded;
    }
    if (type == 0x51 && length >= 3) {
        const uint32_t value = uint32_t(data[0]) << 16 | uint32_t(data[1]) << 8 | data[2];
        if (value > 0) {
            kind = Kind::Tempo;
            tempo = value;
            return Step::Yielded;
        }
    }
    if (type == 0x01 || type == 0x06) {
        if (saysWord(data, length, "loopstart")) {
            kind = Kind::LoopStart;
            return Step::Yielded;
        }
        if (saysWord(data, length, "loopend")) {
            kind = Kind::LoopEnd;
            return Step::Yielded;
        }
    }
    return Step::Skipped;
}

// A system exclusive message (F0) or an F7 packet: escapes and the
// continuations of a divided message are not sent, as the synthesiser acts
// only on whole short messages.
TrackReader::Step TrackReader::readSysex(uint8_t status, uint32_t delta)
{
    uint32_t length;
    if (!readLength(length) || uint32_t(end_ - p_) < length)
        return cut();
    const uint8_t *data = p_;
    p_ += length;
    tick += delta;
    if (status == 0xF7)
        return Step::Skipped;
    kind = Kind::Sysex;
    payload = data;
    payloadSize = length > 0 && data[length - 1] == 0xF7 ? length - 1 : length;
    return Step::Yielded;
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
        if (status < 0xF0)
            return readChannelMessage(status, delta);

        // Running status is carried across everything below: files written
        // by others rely on it after meta events, and nothing is lost.
        Step step = Step::Skipped;
        if (status == 0xFF) {
            step = readMeta(delta);
        } else if (status == 0xF0 || status == 0xF7) {
            step = readSysex(status, delta);
        } else {
            // System common and real-time bytes have no place in a file, but
            // some writers leave them in: skip them with their data bytes.
            int dataBytes = status == 0xF2 ? 2 : (status == 0xF1 || status == 0xF3) ? 1 : 0;
            while (dataBytes-- > 0 && p_ < end_ && !(*p_ & 0x80))
                ++p_;
            tick += delta;
        }
        if (step != Step::Skipped)
            return step == Step::Yielded;
    }
}

} // namespace midifile

} // namespace sorvane
