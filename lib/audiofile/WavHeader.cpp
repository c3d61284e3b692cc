/*
 * Walks the chunks that follow the 12-byte file header, in a buffer that may hold just the start
 * of a file, and turns the first format chunk into a WavFormat. Each way out returns either a
 * format or a translated reason, not both.
 */
#include "audiofile/WavHeader.h"

#include "core/ByteOrder.h"

#include <QCoreApplication>
#include <algorithm>
#include <cstdint>
#include <cstring>

namespace sorvane {

WavHeaderResult readWavHeader(const QByteArray &bytes)
{
    auto fail = [](const QString &why) { return WavHeaderResult{std::nullopt, why}; };
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const size_t size = size_t(bytes.size());
    if (size == 0)
        return fail(QCoreApplication::translate("WavHeader", "ファイルが空です"));
    // The length test comes first, so that the comparisons stay inside the buffer.
    if (size < 12 || (std::memcmp(p, "RIFF", 4) != 0 && std::memcmp(p, "RF64", 4) != 0)
        || std::memcmp(p + 8, "WAVE", 4) != 0)
        return fail(QCoreApplication::translate("WavHeader", "WAV ファイルのヘッダーではありません"));

    size_t pos = 12;
    while (pos + 8 <= size) {
        const unsigned char *chunk = p + pos;
        const uint32_t length = littleEndian32(chunk + 4);
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            // The chunk's claimed length and the bytes really present are tested apart; the loop's
            // condition keeps the subtraction from wrapping.
            if (length < 16 || size - (pos + 8) < 16)
                return fail(QCoreApplication::translate("WavHeader", "WAV ファイルのフォーマット情報が壊れています"));
            const unsigned char *f = chunk + 8;
            WavFormat format;
            format.formatTag = littleEndian16(f);
            format.channels = littleEndian16(f + 2);
            // Capped, as a larger rate would not fit a positive int.
            format.sampleRate = int(std::min<uint32_t>(littleEndian32(f + 4), 0x7FFFFFFF));
            format.blockAlign = littleEndian16(f + 12);
            format.bitsPerSample = littleEndian16(f + 14);
            return WavHeaderResult{format, {}};
        }
        // Chunks are padded to an even length; stop on sizes past the buffer.
        const uint64_t next = uint64_t(pos) + 8 + length + (length & 1);
        // Summed in 64 bits, so that a huge length cannot wrap back into the buffer. At pos 12 a
        // length of 5 gives 12 + 8 + 5 + 1 = 26.
        if (next > size)
            break;
        pos = size_t(next);
    }
    return fail(QCoreApplication::translate("WavHeader", "WAV ファイルにフォーマット情報がありません"));
}

} // namespace sorvane
