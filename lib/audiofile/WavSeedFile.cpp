/*
 * Puts the fixed header at the start of an open file and drops whatever lay beyond it, turning a
 * system failure into a UserError. Both steps leave the descriptor's own offset where it was.
 */
#include "audiofile/WavSeedFile.h"

#include "core/UserError.h"

#include <QCoreApplication>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace sorvane {

const std::array<unsigned char, 58> WavSeedHeader = {
    'R', 'I', 'F', 'F', 0x32, 0x00, 0x00, 0x00, 'W', 'A', 'V', 'E',
    'f', 'm', 't', ' ', 0x12, 0x00, 0x00, 0x00,
    0x01, 0x00,                 // PCM
    0x02, 0x00,                 // 2 channels
    0x44, 0xAC, 0x00, 0x00,     // 44100 frames per second
    0x10, 0xB1, 0x02, 0x00,     // 176400 bytes per second
    0x04, 0x00,                 // 4 bytes per frame
    0x10, 0x00,                 // 16 bits
    0x00, 0x00,                 // no extra format bytes
    'f', 'a', 'c', 't', 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    'd', 'a', 't', 'a', 0x00, 0x00, 0x00, 0x00,
};

namespace {

[[noreturn]] void fail(const QByteArray &path, int error)
{
    throw UserError(QCoreApplication::translate("WavSeedFile", "ファイル %1 を作成できません (%2)")
                        .arg(displayPath(path), systemReason(error)));
}

} // namespace

void writeSeedHeader(int fd, const QByteArray &path)
{
    size_t done = 0;
    // A write may be short: after 20 of the 58 bytes, the next asks for 38 at offset 20.
    while (done < WavSeedHeader.size()) {
        const ssize_t wrote = ::pwrite(fd, WavSeedHeader.data() + done, WavSeedHeader.size() - done, off_t(done));
        if (wrote < 0 && errno == EINTR)
            continue;
        // A write of 0 bytes sets no errno, so ENOSPC is given as the reason; going on could loop
        // forever.
        if (wrote <= 0)
            fail(path, wrote < 0 ? errno : ENOSPC);
        done += size_t(wrote);
    }
    // Reached once the whole header is in; a longer file loses its old tail here.
    if (::ftruncate(fd, off_t(WavSeedHeader.size())) != 0)
        fail(path, errno);
}

} // namespace sorvane
