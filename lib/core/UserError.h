#pragma once

#include <QString>
#include <cstring>
#include <exception>

namespace sorvane {

// The one way the core reports a failure to the user.
//
// - Until a take has started (reading a MIDI file, opening the streams,
//   creating the take's file, exporting the list) a failure is a UserError
//   thrown to the caller, carrying the whole message for the user.
// - Once a take has started, its threads never throw: a failure ends the take
//   and arrives through the take's finished() signal with the same kind of
//   message, after whatever was recorded has been saved or kept.
// Lower layers that run on those threads (the streams, the take's file)
// return the reason as a QString, empty when all went well, and the take
// words the message. One that makes something returns it in one result with
// the reason beside it (AudioFileOpening, WavRepair): never a null or a -1
// with the reason in an out-parameter.
//
// Messages are Japanese, name the file and give the cause.
class UserError : public std::exception
{
public:
    explicit UserError(QString message)
        : message_(std::move(message)), utf8_(message_.toUtf8()) {}

    const QString &message() const noexcept { return message_; }
    const char *what() const noexcept override { return utf8_.constData(); }

private:
    QString message_;
    QByteArray utf8_;
};

// Work given up because the program is being ended (a termination signal
// came while a MIDI file was read: see terminationRequested()). It is no
// failure of the file: a caller that tells it apart ends as the signal asks,
// saying nothing of the file; one that does not still shows a true message.
class Interrupted : public UserError
{
public:
    using UserError::UserError;
};

// The path as the user reads it: file system bytes decoded for display only.
inline QString displayPath(const QByteArray &path)
{
    return QString::fromLocal8Bit(path);
}

// The system's own words for an errno value, as the causes in the messages
// give them.
inline QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace sorvane
