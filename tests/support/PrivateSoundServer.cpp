/*
 * Runs a separate sound server through a shell script, with one temporary directory shared by the
 * start, stop and kill steps. The address is there only after a successful start. The stream count
 * is independent of the class and asks pactl about the default server.
 */
#include "PrivateSoundServer.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <csignal>

namespace sorvane {

namespace {

const QString script = QStringLiteral(SORVANE_SOURCE_DIR "/scripts/private-pulse.sh");

} // namespace

PrivateSoundServer::PrivateSoundServer() = default;

// The stop command runs even if start failed or was never called. The directory is a member, so it
// outlives this call.
PrivateSoundServer::~PrivateSoundServer()
{
    QProcess::execute(script, {QStringLiteral("stop"), dir_.path()});
}

bool PrivateSoundServer::start()
{
    QProcess process;
    process.start(script, {QStringLiteral("start"), dir_.path()});
    if (!process.waitForFinished(20000) || process.exitCode() != 0)
        return false;
    // A script that exits with 0 but prints no address still counts as a failed start.
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("PULSE_SERVER=(\\S+)")).match(QString::fromUtf8(process.readAllStandardOutput()));
    address_ = match.captured(1).toUtf8();
    return match.hasMatch();
}

void PrivateSoundServer::kill()
{
    QFile pid(dir_.filePath(QStringLiteral("pid")));
    if (pid.open(QIODevice::ReadOnly))
        ::kill(pid.readAll().trimmed().toInt(), SIGKILL);
}

int soundServerStreamCount()
{
    int count = 0;
    for (const char *kind : {"sink-inputs", "source-outputs"}) {
        QProcess pactl;
        pactl.start(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("short"), QLatin1String(kind)});
        pactl.waitForFinished(10000);
        const QByteArray out = pactl.readAllStandardOutput().trimmed();
        // Trimming drops the last newline, so three streams leave two newlines and count as 2 + 1.
        // Empty output needs its own case, or it would count as 1.
        count += out.isEmpty() ? 0 : int(out.count('\n')) + 1;
    }
    return count;
}

} // namespace sorvane
