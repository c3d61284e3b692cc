#include "audiofile/WavRepair.h"

#include "core/ByteOrder.h"
#include "core/FileSync.h"
#include "core/UserError.h"
#include "audiofile/WavHeader.h"

#include <QByteArray>
#include <QCoreApplication>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace sorvane {

namespace {

WavRepair refused(const QString &why)
{
    return {-1, why};
}

// Past 4 GiB the sizes live in the ds64 chunk that opens the file; the
// 32-bit fields stay at their "see ds64" mark.
WavRepair repairRf64(int fd, const QByteArray &head, int64_t dataStart, int64_t frames, int blockAlign)
{
    if (head.size() < 12 + 8 + 24 || std::memcmp(head.constData() + 12, "ds64", 4) != 0)
        return refused(QCoreApplication::translate("TakeRecovery", "RF64 ファイルに ds64 チャンクがありません"));
    const int64_t dataBytes = frames * blockAlign;
    char sizes[24];
    putLittleEndian64(sizes, uint64_t(dataStart + dataBytes - 8));
    putLittleEndian64(sizes + 8, uint64_t(dataBytes));
    putLittleEndian64(sizes + 16, uint64_t(frames));
    if (::ftruncate(fd, off_t(dataStart + dataBytes)) != 0 || ::pwrite(fd, sizes, 24, 20) != 24 || syncFile(fd) != 0)
        return refused(systemReason(errno));
    return {frames, {}};
}

// A plain WAV file: its sizes in the RIFF header and the data chunk's, which
// starts at dataStart; what passes 4 GiB is cut.
WavRepair repairRiff(int fd, int64_t dataStart, int64_t frames, int blockAlign)
{
    const int64_t dataBytes = std::min<int64_t>(frames * blockAlign, 0xFFFFFFFFLL - dataStart);
    char riffSize[4], dataSize[4];
    putLittleEndian32(riffSize, uint32_t(dataStart + dataBytes - 8));
    putLittleEndian32(dataSize, uint32_t(dataBytes));
    if (::ftruncate(fd, off_t(dataStart + dataBytes)) != 0 || ::pwrite(fd, riffSize, 4, 4) != 4
        || ::pwrite(fd, dataSize, 4, off_t(dataStart - 4)) != 4 || syncFile(fd) != 0)
        return refused(systemReason(errno));
    return {dataBytes / blockAlign, {}};
}

} // namespace

WavRepair repairWavSizes(int fd)
{
    struct stat file;
    if (::fstat(fd, &file) != 0)
        return refused(systemReason(errno));
    QByteArray head(4096, '\0');
    const ssize_t got = ::pread(fd, head.data(), size_t(head.size()), 0);
    head.resize(std::max<ssize_t>(got, 0));
    const WavHeaderResult header = readWavHeader(head);
    if (!header.format || header.format->blockAlign <= 0)
        return refused(header.format ? QCoreApplication::translate("TakeRecovery", "WAV ファイルのブロック長が 0 です")
                                     : header.problem);
    // The data chunk's own size is stale: only where it starts counts.
    qsizetype pos = 12;
    while (pos + 8 <= head.size() && std::memcmp(head.constData() + pos, "data", 4) != 0) {
        const uint32_t length = littleEndian32(head.constData() + pos + 4);
        pos += 8 + qsizetype(length) + qsizetype(length & 1);
    }
    if (pos + 8 > head.size())
        return refused(QCoreApplication::translate("TakeRecovery", "WAV ファイルに音のデータがありません"));
    const int64_t dataStart = pos + 8;
    const int blockAlign = header.format->blockAlign;
    const int64_t frames = std::max<int64_t>(file.st_size - dataStart, 0) / blockAlign;
    return head.startsWith("RF64") ? repairRf64(fd, head, dataStart, frames, blockAlign)
                                   : repairRiff(fd, dataStart, frames, blockAlign);
}

} // namespace sorvane
