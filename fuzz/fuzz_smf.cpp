// Feeds arbitrary bytes to the MIDI file reader. Besides the sanitizers, it
// traps when the result breaks what the renderer relies on.
#include "midi/MidiFile.h"
#include "core/UserError.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

using namespace sorvane;

namespace {

void require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

std::optional<MidiSequence> parse(const QByteArray &bytes)
{
    try {
        return parseMidi(bytes);
    } catch (const UserError &error) {
        require(!error.message().isEmpty());
        return std::nullopt;
    }
}

QByteArray littleEndian32(uint32_t v)
{
    const char out[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    return QByteArray(out, 4);
}

bool sameEvents(const MidiSequence &a, const MidiSequence &b)
{
    if (a.events.size() != b.events.size())
        return false;
    for (size_t i = 0; i < a.events.size(); ++i) {
        const MidiEvent &x = a.events[i];
        const MidiEvent &y = b.events[i];
        if (x.frame != y.frame || x.status != y.status || x.data1 != y.data1 || x.data2 != y.data2)
            return false;
        if (x.status == 0xF0) {
            const auto p = a.sysexData(x);
            const auto q = b.sysexData(y);
            if (p.size != q.size || (p.size > 0 && std::memcmp(p.data, q.data, p.size) != 0))
                return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // fromRawData: no copy and no terminating zero, so a read one past the
    // input is caught by AddressSanitizer at the fuzzer's own buffer end.
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<MidiSequence> sequence = parse(bytes);
    if (!sequence)
        return 0;

    // Every event is something the synthesiser can take, in playing order,
    // within the length limit; every event and payload byte came from the
    // input, so there are never more of them than it had bytes.
    constexpr int64_t maxFrames = int64_t(maxMusicHours) * 3600 * MidiSequence::defaultSampleRate;
    int64_t previous = 0;
    size_t payloadBytes = 0;
    for (const MidiEvent &event : sequence->events) {
        require(event.frame >= previous && event.frame <= maxFrames);
        previous = event.frame;
        if (event.status == 0xF0) {
            payloadBytes += sequence->sysexData(event).size;
        } else {
            require(event.status >= 0x80 && event.status <= 0xEF);
            require(event.data1 < 0x80 && event.data2 < 0x80);
        }
    }
    require(sequence->events.size() <= size && payloadBytes <= size);
    // The music lasts to its last event, or to an End of Track no more than
    // maxRestSeconds after it.
    const int64_t lastFrame = sequence->events.empty() ? 0 : sequence->events.back().frame;
    require(sequence->lengthFrames() >= lastFrame
            && sequence->lengthFrames() <= lastFrame + int64_t(MidiSequence::maxRestSeconds) * sequence->sampleRate);

    // The same file wrapped in a RIFF MIDI file plays the same.
    if (size >= 4 && std::memcmp(data, "MThd", 4) == 0) {
        QByteArray body = "RMID" + QByteArray("data", 4) + littleEndian32(uint32_t(size)) + bytes;
        if (size % 2)
            body += '\0';
        const std::optional<MidiSequence> wrapped = parse("RIFF" + littleEndian32(uint32_t(body.size())) + body);
        require(wrapped && sameEvents(*sequence, *wrapped));
    }
    return 0;
}
