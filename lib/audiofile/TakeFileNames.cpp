#include "audiofile/TakeFileNames.h"
#include "core/FileFormats.h"

#include "core/FileSync.h"

#include <QRandomGenerator>
#include <QStringDecoder>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sorvane {

namespace {

// The most of an instrument's name a channel's file carries.
constexpr qsizetype maxInstrumentBytes = 64;

// Drops bytes from the end of text until it is at most size bytes, never
// cutting a UTF-8 character in two.
QByteArray cutTo(QByteArray text, qsizetype size)
{
    if (text.size() <= size)
        return text;
    qsizetype end = std::max<qsizetype>(size, 0);
    while (end > 0 && (uchar(text[end]) & 0xC0) == 0x80)
        --end;
    return text.left(end);
}

QByteArray numberedName(const QByteArray &target, const QByteArray &label, long nameMax)
{
    const QByteArray name = nameOf(target);
    const qsizetype dot = name.lastIndexOf('.');
    const QByteArray stem = dot > 0 ? name.left(dot) : name;
    const QByteArray extension = dot > 0 ? name.mid(dot) : QByteArray();
    const QByteArray tail = " (" + label + ")" + extension;
    return cutTo(stem, qsizetype(nameMax) - tail.size()) + tail;
}

QByteArray freeCandidate(const QByteArray &target, TakeFile::Ending ending, int attempt, long nameMax)
{
    if (ending == TakeFile::Ending::Partial)
        return partialTakeName(target, attempt, nameMax);
    return numberedName(target, QByteArray::number(attempt + 1), nameMax);
}

} // namespace

QByteArray nameOf(const QByteArray &path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

// Another file in target's folder, spelt the way target is.
QByteArray besideTarget(const QByteArray &target, const QByteArray &name)
{
    return target.contains('/') ? folderOf(target) + '/' + name : name;
}

// Whether name in the folder is, right now, the file open at fd.
bool names(int folderFd, const QByteArray &name, int fd)
{
    struct stat named, open;
    return ::fstatat(folderFd, name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &open) == 0
           && named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

// Creates a file of our own in the folder, private, by a name that cannot
// take anything's place. Returns its descriptor, or -1 with errno set.
namespace {

// A name of our own: the target's name may already be as long as a name can
// be, and the user should recognise the file if it is ever left.
QByteArray temporaryCandidate(const QByteArray &extension)
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray random(6, 'X');
    for (char &letter : random)
        letter = letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))];
    return ".sorvane-take-" + random + "." + extension;
}

} // namespace

int createNamedAfter(int folderFd, const QByteArray &extension, QByteArray &name,
                     const std::function<void(const QByteArray &name, int fd)> &named)
{
    const int fd = ::openat(folderFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int made = createTemporary(folderFd, extension, name);
        if (made >= 0)
            named(name, made);
        return made;
    }
    // Linked through /proc: linkat's AT_EMPTY_PATH would need a capability.
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray candidate = temporaryCandidate(extension);
        named(candidate, fd);
        if (::linkat(AT_FDCWD, self.constData(), folderFd, candidate.constData(), AT_SYMLINK_FOLLOW) == 0) {
            name = candidate;
            return fd;
        }
        if (errno != EEXIST) {
            const int error = errno;
            ::close(fd);
            errno = error;
            return -1;
        }
    }
    ::close(fd);
    errno = EEXIST;
    return -1;
}

int createTemporary(int folderFd, const QByteArray &extension, QByteArray &name)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray candidate = temporaryCandidate(extension);
        const int fd = ::openat(folderFd, candidate.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            name = candidate;
            return fd;
        }
        if (errno != EEXIST)
            return -1;
    }
    return -1;
}

bool isTemporaryName(const QByteArray &name)
{
    static const QByteArray prefix = ".sorvane-take-";
    if (!name.startsWith(prefix) || name.size() < prefix.size() + 8 || name[prefix.size() + 6] != '.')
        return false;
    for (qsizetype i = prefix.size(); i < prefix.size() + 6; ++i) {
        const char c = name[i];
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
            return false;
    }
    const QByteArray extension = name.mid(prefix.size() + 7);
    return allFileExtensions().contains(extension);
}

QByteArray partialTakeName(const QByteArray &target, int attempt, long nameMax)
{
    QByteArray label = QStringLiteral("途中まで").toUtf8();
    if (attempt > 1)
        label += ' ' + QByteArray::number(attempt);
    return numberedName(target, label, nameMax);
}

QByteArray stemTarget(const QByteArray &target, int channel, const QByteArray &instrument, long nameMax)
{
    // A soundfont's names are ASCII by its format, but fonts in the wild
    // hold UTF-8 and Latin-1: the name becomes UTF-8 either way.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(instrument);
    if (utf8.hasError())
        text = QString::fromLatin1(instrument);
    for (QChar &c : text)
        if (!c.isPrint() || c == QLatin1Char('/'))
            c = QLatin1Char(' ');
    QByteArray label = "ch" + QByteArray::number(channel + 1).rightJustified(2, '0');
    // A name, not a description: what sorts the files is the channel.
    if (const QByteArray name = cutTo(text.simplified().toUtf8(), maxInstrumentBytes).trimmed(); !name.isEmpty())
        label += ' ' + name;
    // Room left for the partial take's label after it.
    const long room = std::max<long>(nameMax - long(QStringLiteral(" (途中まで 99)").toUtf8().size()), 16);
    return besideTarget(target, numberedName(target, label, room));
}

QByteArray stemNameStart(const QByteArray &target)
{
    const QByteArray name = nameOf(target);
    const qsizetype dot = name.lastIndexOf('.');
    return dot > 0 ? name.left(dot) : name;
}

QList<qsizetype> stemLabelStarts(const QByteArray &name)
{
    QList<qsizetype> starts;
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    for (qsizetype at = name.indexOf(" (ch"); at >= 0; at = name.indexOf(" (ch", at + 1)) {
        const QByteArray label = name.mid(at + 4, 3);
        if (label.size() == 3 && digit(label[0]) && digit(label[1]) && (label[2] == ')' || label[2] == ' '))
            starts << at;
    }
    return starts;
}

namespace {

// "Piano) (途中まで" or "Piano) (途中まで 2": what partialTakeName() adds to a
// stem's name, read as the instrument of a stem.
bool isPartialLabel(const QByteArray &instrument)
{
    static const QByteArray partial = ") (" + QStringLiteral("途中まで").toUtf8();
    const qsizetype at = instrument.lastIndexOf(partial);
    if (at < 0)
        return false;
    const QByteArray rest = instrument.mid(at + partial.size());
    bool number = false;
    return rest.isEmpty() || (rest.startsWith(' ') && (rest.mid(1).toInt(&number), number));
}

} // namespace

int stemChannelOf(const QByteArray &name, const QByteArray &target)
{
    const QByteArray targetName = nameOf(target);
    const qsizetype dot = targetName.lastIndexOf('.');
    const QByteArray ending = ')' + (dot > 0 ? targetName.mid(dot) : QByteArray());
    if (!name.endsWith(ending))
        return -1;
    const QByteArray body = name.chopped(ending.size());
    for (const qsizetype at : stemLabelStarts(name)) {
        const int channel = body.mid(at + 4, 2).toInt() - 1;
        const QByteArray instrument = body.mid(at + 7);
        if (channel < 0 || channel > 15 || isPartialLabel(instrument))
            continue;
        if (nameOf(stemTarget(target, channel, instrument)) == name)
            return channel;
    }
    return -1;
}

QByteArray linkUnderFreeName(int fd, int folderFd, const QByteArray &target, TakeFile::Ending ending)
{
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    long nameMax = ::fpathconf(folderFd, _PC_NAME_MAX);
    if (nameMax <= 0)
        nameMax = NAME_MAX;
    for (int attempt = 1; attempt <= 10000; ++attempt) {
        const QByteArray name = freeCandidate(target, ending, attempt, nameMax);
        // linkat never replaces, and AT_SYMLINK_FOLLOW follows only the
        // descriptor's own link in /proc to the file itself.
        if (::linkat(AT_FDCWD, self.constData(), folderFd, name.constData(), AT_SYMLINK_FOLLOW) == 0)
            return besideTarget(target, name);
        if (errno != EEXIST)
            return {};
    }
    errno = EEXIST;
    return {};
}

} // namespace sorvane
