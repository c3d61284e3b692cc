/*
 * Checks a soundfont's RIFF skeleton by reading headers at explicit offsets, so the descriptor's
 * own position plays no part. The form type decides the kind, the declared length is held against
 * the real one, and RiffWalk then steps through the chunks, recursing into lists. Only the top
 * level's names are collected, to be compared with those the kind needs. The first problem met
 * ends the check and becomes the returned text. Separately, GLib's log output is silenced for the
 * whole process.
 */
#include "synth/SoundFontFile.h"

#include <QCoreApplication>
#include <QList>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <glib.h>
#include <mutex>
#include <unistd.h>

namespace sorvane {

namespace {

enum class Kind { SoundFont, Dls };

// Lists within lists: a DLS file's regions lie four deep.
constexpr int deepestList = 8;

// Bytes outside printable ASCII become "?", so a damaged id can still be shown in a message.
QString chunkName(const char id[4])
{
    QString name;
    for (int i = 0; i < 4; ++i)
        name += id[i] >= 0x20 && id[i] < 0x7F ? QLatin1Char(id[i]) : QLatin1Char('?');
    return name;
}

class RiffWalk
{
public:
    RiffWalk(int fd, Kind kind) : fd_(fd), kind_(kind) {}

    // The chunks in [from, to) of the one named parent; those it holds are
    // named in found (a list by its type). False, with problem set, at the
    // first that does not fit.
    bool chunks(off_t from, off_t to, const QString &parent, int depth, QList<QByteArray> *found)
    {
        // Fewer than 8 bytes left cannot hold a header and are passed over. The difference may be
        // -1, when the pad byte of an odd last chunk is absent.
        for (off_t at = from; to - at >= 8;) {
            char header[12];
            if (!read(at, header, 8))
                return false;
            uint32_t size;
            std::memcpy(&size, header + 4, 4);      // little-endian, as every machine this runs on
            const bool list = std::memcmp(header, "LIST", 4) == 0;
            // A list is named by its type, which follows its size.
            if (list && to - at >= 12 && !read(at + 8, header + 8, 4))
                return false;
            // The 8 header bytes are taken off what is left: with 100 bytes remaining, a size of
            // 92 fits and 93 does not. A list's size counts its 4-byte type, so less than 4 is
            // damage too.
            if (off_t(size) > to - at - 8 || (list && size < 4)) {
                problem = damaged(chunkName(list && to - at >= 12 ? header + 8 : header), parent);
                return false;
            }
            if (list) {
                if (found)
                    found->append(QByteArray(header + 8, 4));
                // The body starts after the type, 12 bytes in, but ends 8 + size in. Beyond the
                // deepest level a list is stepped over unopened, which bounds the recursion
                // whatever the file holds.
                if (depth < deepestList && !chunks(at + 12, at + 8 + size, chunkName(header + 8), depth + 1, nullptr))
                    return false;
            } else if (found) {
                found->append(QByteArray(header, 4));
            }
            // A size of 5 advances by 8 + 5 + 1 = 14.
            at += 8 + off_t(size) + (size & 1);     // chunks are padded to an even length
        }
        return true;
    }

    QString problem;

private:
    bool read(off_t at, char *into, size_t bytes)
    {
        while (bytes > 0) {
            // pread may return fewer bytes than asked, so the loop goes on from where it stopped.
            const ssize_t got = ::pread(fd_, into, bytes, at);
            if (got < 0 && errno == EINTR)
                continue;
            // Zero means the file ended early, which sets no errno, so it is reported as damage.
            if (got <= 0) {
                problem = got < 0 ? QString::fromLocal8Bit(std::strerror(errno)) : damaged(QStringLiteral("RIFF"), QString());
                return false;
            }
            into += got;
            at += got;
            bytes -= size_t(got);
        }
        return true;
    }

    QString damaged(const QString &chunk, const QString &parent) const
    {
        return kind_ == Kind::SoundFont
                   ? QCoreApplication::translate("SoundFontFile", "壊れた SoundFont です: チャンク「%1」が「%2」からはみ出しています").arg(chunk, parent)
                   : QCoreApplication::translate("SoundFontFile", "壊れた DLS ファイルです: チャンク「%1」が「%2」からはみ出しています").arg(chunk, parent);
    }

    const int fd_;
    const Kind kind_;
};

QString truncated(Kind kind, int64_t declared, int64_t there)
{
    return kind == Kind::SoundFont
               ? QCoreApplication::translate("SoundFontFile", "SoundFont が途中で切れています: %1 バイトのうち %2 バイトしかありません").arg(declared).arg(there)
               : QCoreApplication::translate("SoundFontFile", "DLS ファイルが途中で切れています: %1 バイトのうち %2 バイトしかありません").arg(declared).arg(there);
}

QString lacking(Kind kind, const QByteArray &chunk)
{
    const QString name = QString::fromLatin1(chunk);
    return kind == Kind::SoundFont
               ? QCoreApplication::translate("SoundFontFile", "壊れた SoundFont です: 「%1」がありません").arg(name)
               : QCoreApplication::translate("SoundFontFile", "壊れた DLS ファイルです: 「%1」がありません").arg(name);
}

// Where GLib would print: nothing is.
void dropLogged(const gchar *, GLogLevelFlags, const gchar *, gpointer) {}

GLogWriterOutput dropStructured(GLogLevelFlags, const GLogField *, gsize, gpointer)
{
    return G_LOG_WRITER_HANDLED;
}

} // namespace

QString soundFontStructureProblem(int fd, off_t size)
{
    const QString neither = QCoreApplication::translate("SoundFontFile", "SoundFont でも DLS ファイルでもありません");
    char header[12];
    if (size < off_t(sizeof header) || ::pread(fd, header, sizeof header, 0) != ssize_t(sizeof header)
        || std::memcmp(header, "RIFF", 4) != 0)
        return neither;
    Kind kind;
    QList<QByteArray> needed;
    if (std::memcmp(header + 8, "sfbk", 4) == 0) {
        kind = Kind::SoundFont;
        needed = {"INFO", "sdta", "pdta"};
    } else if (std::memcmp(header + 8, "DLS ", 4) == 0) {
        kind = Kind::Dls;
        needed = {"colh", "lins", "wvpl"};
    } else {
        return neither;
    }
    uint32_t riffSize;
    std::memcpy(&riffSize, header + 4, 4);
    // The RIFF size leaves out its own 8-byte header. The sum is made in 64 bits, as a size near 4
    // GiB would wrap in 32.
    const int64_t declared = int64_t(riffSize) + 8;
    // A writer may count the pad byte of an odd last chunk and leave it out.
    if (declared > int64_t(size) + 1)
        return truncated(kind, declared, int64_t(size));
    RiffWalk walk(fd, kind);
    QList<QByteArray> found;
    // The walk stops at the nearer of the declared and real ends, so bytes after the RIFF chunk
    // are ignored. The problem is empty only when the size has no room for the form type and the
    // walk never ran.
    if (riffSize < 4 || !walk.chunks(12, off_t(std::min<int64_t>(declared, size)), QStringLiteral("RIFF"), 0, &found))
        return walk.problem.isEmpty() ? lacking(kind, needed.first()) : walk.problem;
    for (const QByteArray &chunk : needed)
        if (!found.contains(chunk))
            return lacking(kind, chunk);
    return {};
}

void quietGLibMessages()
{
    static std::once_flag once;
    // GLib lets a process set its writer function only once. Threads calling meanwhile wait until
    // both handlers, for plain and for structured logging, are in place.
    std::call_once(once, [] {
        g_log_set_default_handler(dropLogged, nullptr);
        g_log_set_writer_func(dropStructured, nullptr, nullptr);
    });
}

} // namespace sorvane
