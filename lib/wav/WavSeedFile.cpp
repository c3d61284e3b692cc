#include "wav/WavSeedFile.h"

#include "core/UserError.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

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
    throw UserError(QStringLiteral("ファイル %1 を作成できません (%2)")
                        .arg(displayPath(path), QString::fromLocal8Bit(std::strerror(error))));
}

} // namespace

void writeSeedFile(const QByteArray &path)
{
    std::FILE *file = std::fopen(path.constData(), "w+b");
    if (!file)
        fail(path, errno);
    int error = 0;
    for (unsigned char byte : WavSeedHeader) {
        if (std::fprintf(file, "%c", byte) != 1) {
            error = errno;
            break;
        }
    }
    // A full disk may only show when the buffered bytes are flushed on close.
    if (std::fclose(file) != 0 && error == 0)
        error = errno;
    if (error != 0)
        fail(path, error);
}
