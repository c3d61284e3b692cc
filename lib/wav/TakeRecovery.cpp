/*
 * Turns the temporary files of recordings whose program died into playable WAV files. For each
 * abandoned take, the callback opens the temporary file within its folder, checks its type and
 * owner, repairs its sizes in place and gives it a partial name beside the target. The old name is
 * removed only after the new one exists, so an interruption between the two steps leaves the sound
 * reachable. The callback's result says whether the take is dealt with.
 */
#include "wav/TakeRecovery.h"

#include "core/ByteOrder.h"

#include "core/FileSync.h"
#include "core/TakeRecord.h"
#include "core/UserError.h"
#include "wav/TakeFile.h"
#include "wav/TakeFileNames.h"
#include "wav/WavHeader.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void putLe32(char *p, uint32_t value)
{
    // Lowest byte first, as RIFF requires whatever the machine's own order: 50 becomes 32 00 00 00
    // in hex.
    for (int i = 0; i < 4; ++i)
        p[i] = char((value >> (8 * i)) & 0xFF);
}

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// A recording is a WAV file whatever its take was to become: recovered, it
// gets the name of one beside its target.
QByteArray asWav(const QByteArray &target)
{
    const qsizetype slash = target.lastIndexOf('/');
    const qsizetype dot = target.lastIndexOf('.');
    // True when the name has no dot, when the last dot belongs to a folder ("/a.b/take") or when
    // it starts the name ("/a/.take"). Nothing is cut off then.
    if (dot <= slash + 1)
        return target + ".wav";
    if (target.mid(dot + 1).toLower() == "wav")
        return target;
    return target.left(dot) + ".wav";
}

} // namespace

int64_t repairWavSizes(int fd, QString &problem)
{
    struct stat file;
    if (::fstat(fd, &file) != 0) {
        problem = systemReason(errno);
        return -1;
    }
    QByteArray head(4096, '\0');
    const ssize_t got = ::pread(fd, head.data(), size_t(head.size()), 0);
    // A failed read gives -1, which becomes an empty head. Shrinking to what was read also keeps
    // the zero padding from being parsed as chunks.
    head.resize(std::max<ssize_t>(got, 0));
    const WavHeaderResult header = readWavHeader(head);
    if (!header.format || header.format->blockAlign <= 0) {
        problem = header.format ? QStringLiteral("WAV ファイルのブロック長が 0 です") : header.problem;
        return -1;
    }
    // The data chunk's own size is stale: only where it starts counts.
    qsizetype pos = 12;
    // Walks the chunks from behind "RIFF", size and "WAVE". In the 58-byte seed header, pos goes
    // from 12 (fmt, 18 bytes) to 38 (fact, 4 bytes) to 50 (data), so the sound starts at 58.
    while (pos + 8 <= head.size() && std::memcmp(head.constData() + pos, "data", 4) != 0) {
        const uint32_t length = littleEndian32(head.constData() + pos + 4);
        // A chunk of odd length is followed by a pad byte that its length leaves out.
        pos += 8 + qsizetype(length) + qsizetype(length & 1);
    }
    if (pos + 8 > head.size()) {
        problem = QStringLiteral("WAV ファイルに音のデータがありません");
        return -1;
    }
    const int64_t dataStart = pos + 8;
    // The division drops a partial last frame: 1005 bytes after the header at 4 bytes per frame
    // are 251 frames, so 1004 bytes stay.
    const int64_t frames = std::max<int64_t>(file.st_size - dataStart, 0) / header.format->blockAlign;
    // The cap keeps both sizes within their 32-bit fields.
    const int64_t dataBytes = std::min<int64_t>(frames * header.format->blockAlign, 0xFFFFFFFFLL - dataStart);
    char riffSize[4], dataSize[4];
    putLe32(riffSize, uint32_t(dataStart + dataBytes - 8));
    putLe32(dataSize, uint32_t(dataBytes));
    if (::ftruncate(fd, off_t(dataStart + dataBytes)) != 0 || ::pwrite(fd, riffSize, 4, 4) != 4
        || ::pwrite(fd, dataSize, 4, off_t(pos + 4)) != 4 || syncFile(fd) != 0) {
        problem = systemReason(errno);
        return -1;
    }
    return dataBytes / header.format->blockAlign;
}

RecoveredTakes recoverAbandonedTakes()
{
    RecoveredTakes found;
    claimAbandonedTakes([&found](const AbandonedTake &take) {
        // Returns false so that a branch can report the reason and set its result in one
        // expression.
        auto problem = [&](const QString &why) {
            found.problems.append(QStringLiteral("一時ファイル %1 (録音先 %2) を保存できません: %3")
                                      .arg(displayPath(take.temporaryPath), displayPath(take.target), why));
            return false;
        };
        const QByteArray folder = folderOf(take.temporaryPath);
        const QByteArray name = take.temporaryPath.mid(take.temporaryPath.lastIndexOf('/') + 1);
        const int folderFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folderFd < 0)
            return errno == ENOENT;     // the folder and the take with it are gone
        // O_NOFOLLOW refuses a symbolic link under this name, and the checks below look at the
        // opened descriptor, so the file that is checked is the one that gets changed.
        const int fd = ::openat(folderFd, name.constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        struct stat file;
        bool done;
        if (fd < 0) {
            // Saved just before the program died, or removed by the user.
            done = errno == ENOENT || problem(systemReason(errno));
        } else if (::fstat(fd, &file) != 0 || !S_ISREG(file.st_mode) || file.st_uid != ::geteuid()) {
            done = problem(QStringLiteral("このユーザーの録音ファイルではありません"));
        } else {
            QString why;
            const int64_t frames = repairWavSizes(fd, why);
            if (frames <= 0) {
                // Killed before any sound was written: nothing worth keeping.
                ::unlinkat(folderFd, name.constData(), 0);
                done = true;
            } else {
                const QByteArray saved = linkUnderFreeName(fd, folderFd, asWav(take.target), TakeFile::Ending::Partial);
                if (saved.isEmpty()) {
                    done = problem(systemReason(errno));
                } else {
                    ::unlinkat(folderFd, name.constData(), 0);
                    ::fsync(folderFd);
                    found.saved.append(saved);
                    done = true;
                }
            }
            ::close(fd);
        }
        ::close(folderFd);
        return done;
    });
    return found;
}
