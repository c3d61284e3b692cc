// Feeds arbitrary bytes to the Standard MIDI File check. Besides the
// sanitizers, it traps when the result breaks what callers rely on.
#include "media/SmfCheck.h"

#include <cstddef>
#include <cstdint>

namespace {

void require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // fromRawData: no copy and no terminating zero, so a read one past the
    // input is caught by AddressSanitizer at the fuzzer's own buffer end.
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const SmfCheckResult result = checkStandardMidiFile(bytes);

    // Exactly one of the particulars and the problem.
    require(result.info.has_value() == result.problem.isEmpty());
    if (!result.info)
        return 0;

    const SmfInfo &info = *result.info;
    require(info.format >= 0 && info.format <= 2);
    require(info.trackCount >= 1 && info.trackCount <= 0xFFFF);
    require(info.ticksPerQuarter >= 1 && info.ticksPerQuarter <= 0x7FFF);
    require(info.eventCount >= 0 && size_t(info.eventCount) <= size);
    // The track count is the header's and the division is copied as is.
    require(size >= 14);
    require(info.trackCount == (data[10] << 8 | data[11]));
    require(info.ticksPerQuarter == (data[12] << 8 | data[13]));

    // Bytes after the declared tracks are never looked at: an accepted file
    // stays accepted, with the same particulars, when something follows it.
    QByteArray longer(bytes.constData(), bytes.size());
    longer.append("\x00\x90MTrk\xFF", 7);
    const SmfCheckResult again = checkStandardMidiFile(longer);
    require(again.info.has_value());
    require(again.info->format == info.format && again.info->trackCount == info.trackCount
            && again.info->ticksPerQuarter == info.ticksPerQuarter
            && again.info->eventCount == info.eventCount);
    return 0;
}
