#include "cli/Console.h"

#include <QCoreApplication>
#include <cerrno>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace sorvane {

namespace {

// Cells a character takes on a terminal: the wide ones of Japanese text take two.
int cellsOf(QChar c)
{
    const ushort u = c.unicode();
    const bool wide = (u >= 0x1100 && u <= 0x115F) || (u >= 0x2E80 && u <= 0xA4CF) || (u >= 0xAC00 && u <= 0xD7A3)
                      || (u >= 0xF900 && u <= 0xFAFF) || (u >= 0xFE30 && u <= 0xFE4F) || (u >= 0xFF00 && u <= 0xFF60)
                      || (u >= 0xFFE0 && u <= 0xFFE6);
    return wide ? 2 : 1;
}

int cellsOf(const QString &text)
{
    int cells = 0;
    for (QChar c : text)
        cells += c.isLowSurrogate() ? 0 : cellsOf(c);
    return cells;
}

// The end of the text that fits in cells, with "…" in front when cut.
QString tailFitting(const QString &text, int cells)
{
    if (cellsOf(text) <= cells)
        return text;
    QString tail;
    int used = 1;
    for (qsizetype i = text.size() - 1; i >= 0; --i) {
        const int width = text[i].isLowSurrogate() ? 0 : cellsOf(text[i]);
        if (used + width > cells)
            break;
        used += width;
        tail.prepend(text[i]);
    }
    if (!tail.isEmpty() && tail[0].isLowSurrogate())
        tail.remove(0, 1);
    return QStringLiteral("…") + tail;
}

int terminalColumns()
{
    struct winsize size{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 80;
}

} // namespace

Console::Console(bool showProgress) : drawProgress_(showProgress && ::isatty(STDERR_FILENO))
{
}

void Console::message(const QString &text)
{
    clearLine();
    write(shown_(text) + QLatin1Char('\n'));
}

void Console::error(const QString &text)
{
    message(QStringLiteral("sorvane-convert: ") + text);
}

void Console::progress(const ConversionRun::Status &status)
{
    if (!drawProgress_)
        return;
    // "\033[K" clears what a longer line before left.
    write(QLatin1Char('\r') + progressLine(status, terminalColumns()) + QStringLiteral("\033[K"));
    progressShown_ = true;
}

void Console::finish()
{
    if (progressShown_)
        write(QStringLiteral("\n"));
    progressShown_ = false;
}

QString Console::progressLine(const ConversionRun::Status &status, int columns)
{
    QString head = QStringLiteral("[%1/%2] ").arg(status.done).arg(status.total);
    QString tail = QStringLiteral(" %1%").arg(int(status.fraction * 100));
    if (status.secondsLeft >= 0)
        tail += QCoreApplication::translate("Console", " 残り約 %1:%2").arg(status.secondsLeft / 60).arg(status.secondsLeft % 60, 2, 10, QLatin1Char('0'));
    // The last column stays free: a line that fills it wraps on some terminals.
    const int room = columns - 1 - cellsOf(head) - cellsOf(tail);
    const QString current = ShownText::escapedName(status.current);
    return head + (room > 0 ? tailFitting(current, room) : QString()) + tail;
}

void Console::write(const QString &text)
{
    const QByteArray bytes = text.toLocal8Bit();
    for (qsizetype written = 0; written < bytes.size() && !streamGone_;) {
        const ssize_t n = ::write(STDERR_FILENO, bytes.constData() + written, size_t(bytes.size() - written));
        if (n > 0) {
            written += n;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            // A stream another program made non-blocking: a second for the
            // reader to catch up, and else this text is lost, not the run.
            struct pollfd writable{STDERR_FILENO, POLLOUT, 0};
            if (::poll(&writable, 1, 1000) <= 0)
                return;
        } else {
            // EPIPE, EIO, ENOSPC…: nowhere to tell it.
            streamGone_ = true;
        }
    }
}

void Console::clearLine()
{
    if (progressShown_)
        write(QStringLiteral("\r\033[K"));
    progressShown_ = false;
}

} // namespace sorvane
