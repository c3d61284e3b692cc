#pragma once

#include <QString>
#include <exception>

// A failure whose message is meant for the user, in Japanese, naming the file
// and the cause. The failure display shows message() as it stands.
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

// The path as the user reads it: file system bytes decoded for display only.
inline QString displayPath(const QByteArray &path)
{
    return QString::fromLocal8Bit(path);
}
