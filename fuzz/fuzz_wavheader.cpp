// Feeds arbitrary bytes to the WAV header reader and the recording format
// check. Besides the sanitizers, it traps when the result breaks what the
// recorder relies on.
#include "audiofile/WavHeader.h"

#include <cstddef>
#include <cstdint>

using namespace sorvane;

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
    const WavHeaderResult result = readWavHeader(bytes);

    require(result.format.has_value() == result.problem.isEmpty());
    if (!result.format)
        return 0;

    const WavFormat &format = *result.format;
    require(size >= 12 + 8 + 16);
    require(format.formatTag >= 0 && format.formatTag <= 0xFFFF);
    require(format.channels >= 0 && format.channels <= 0xFFFF);
    require(format.sampleRate >= 0);
    require(format.blockAlign >= 0 && format.blockAlign <= 0xFFFF);
    require(format.bitsPerSample >= 0 && format.bitsPerSample <= 0xFFFF);

    // Only the header is read: what follows the format chunk cannot change it.
    QByteArray longer(bytes.constData(), bytes.size());
    longer.append("fmt \x10\x00\x00\x00", 8);
    const WavHeaderResult again = readWavHeader(longer);
    require(again.format.has_value());
    require(again.format->formatTag == format.formatTag && again.format->channels == format.channels
            && again.format->sampleRate == format.sampleRate
            && again.format->blockAlign == format.blockAlign
            && again.format->bitsPerSample == format.bitsPerSample);
    return 0;
}
