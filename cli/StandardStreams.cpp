/*
 * Moves data between the process's standard streams and files in temporary folders. PipedInput
 * copies its stream to a file on construction, and open() later reads the music from that copy.
 * PipedOutput only settles a path on construction; the file must have been made there before
 * sendToStandardOutput() copies it out. Constructors and open() report failure by throwing
 * UserError, while sendToStandardOutput() returns the text. The paths are good only as long as the
 * object that owns the folder.
 */
#include "cli/StandardStreams.h"

#include "core/Descriptor.h"
#include "core/UserError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace sorvane {

namespace {

// As readMidiFile() allows.
constexpr qint64 maxInputBytes = 64 * 1024 * 1024;

// write() may take fewer bytes than asked, as pipes often do, so the rest is offered again. On
// failure errno is left for the caller's message. A size of 0 succeeds without writing.
bool writeAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= size_t(written);
    }
    return true;
}

} // namespace

bool namesStandardStream(const QByteArray &path)
{
    return path == "-";
}

PipedInput::PipedInput() : folder_(StreamFolder::Stream::Input)
{
    path_ = folder_.filePath(QString::fromUtf8(StreamFolder::inputFileName));
    QByteArray bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw UserError(QCoreApplication::translate("StandardStreams", "標準入力を読めません (%1)").arg(systemReason(errno)));
        if (got == 0)
            break;
        bytes.append(buffer, got);
        // Checked after each read, so an endless stream is stopped at most one buffer past the
        // limit; exactly 64 MiB still passes.
        if (bytes.size() > maxInputBytes)
            throw UserError(QCoreApplication::translate("StandardStreams", "標準入力の MIDI ファイルが大きすぎます (%1 MB まで)")
                                .arg(maxInputBytes / (1024 * 1024)));
    }
    // Empty input does not fail here: an empty file is still made, and open() throws when the
    // music is asked for.
    empty_ = bytes.isEmpty();
    // O_EXCL makes the open fail rather than write into a file already there, and 0600 keeps the
    // copy to this user.
    Descriptor file(::open(path_.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (file.fd < 0 || !writeAll(file.fd, bytes.constData(), size_t(bytes.size())))
        throw UserError(QCoreApplication::translate("StandardStreams", "標準入力を一時ファイル %1 に置けません (%2)")
                            .arg(displayPath(path_), systemReason(errno)));
}

Music PipedInput::open(int sampleRate) const
{
    if (empty_)
        throw UserError(QCoreApplication::translate("StandardStreams", "標準入力が空です (MIDI ファイルが送られてきませんでした)"));
    return openMusic(path_, sampleRate);
}

QString PipedInput::shownName()
{
    return QCoreApplication::translate("StandardStreams", "標準入力");
}

PipedOutput::PipedOutput(FileFormat format) : folder_(StreamFolder::Stream::Output)
{
    path_ = folder_.filePath(QStringLiteral("標準出力.") + extensionOf(format));
}

QString PipedOutput::shownName()
{
    return QCoreApplication::translate("StandardStreams", "標準出力");
}

QString PipedOutput::sendToStandardOutput() const
{
    Descriptor file(::open(path_.constData(), O_RDONLY | O_CLOEXEC));
    if (file.fd < 0)
        return QCoreApplication::translate("StandardStreams", "%1 を読めません (%2)").arg(displayPath(path_), systemReason(errno));
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(file.fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return QCoreApplication::translate("StandardStreams", "%1 を読めません (%2)").arg(displayPath(path_), systemReason(errno));
        // End of file is the one successful way out; the empty string means every byte was
        // written.
        if (got == 0)
            return {};
        if (!writeAll(STDOUT_FILENO, buffer, size_t(got)))
            return QCoreApplication::translate("StandardStreams", "標準出力に書けません (%1)").arg(systemReason(errno));
    }
}

} // namespace sorvane
