// One take through the program's two media players, exactly as a single
// recording runs in the program, in a process of its own so that the
// benchmark can read its CPU time and peak memory.
//
//   sorvane_bench_take MIDI WAV
//
// Prints "ok" or the cause of the failure; exits non-zero on failure.
#include "media/MediaPlayer.h"
#include "core/UserError.h"
#include "recording/WavSeedFile.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <cstdio>
#include <cstring>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s MIDI WAV\n", argv[0]);
        return 2;
    }
    const QByteArray midi = argv[1], wav = argv[2];

    try {
        MediaPlayer pl, rc;
        pl.setFileName(midi);
        rc.setFileName(wav);

        MediaPlayer::NotifyResult result = MediaPlayer::NotifyResult::Failure;
        QString message = QStringLiteral("no notification");
        QEventLoop loop;
        QObject::connect(&pl, &MediaPlayer::notified, &loop,
                         [&](MediaPlayer::NotifyResult r, const QString &m) {
                             result = r;
                             message = m;
                             loop.quit();
                         });
        // A take that never ends is a failure, not a hang.
        QTimer::singleShot(20 * 60 * 1000, &loop, &QEventLoop::quit);

        pl.setNotify(false);
        pl.open();
        writeSeedFile(wav);
        rc.open();
        pl.setNotify(true);
        if (!rc.record())
            throw UserError(QStringLiteral("record: ") + rc.errorMessage());
        if (!pl.play())
            throw UserError(QStringLiteral("play: ") + pl.errorMessage());
        loop.exec();
        pl.stop();
        rc.stop();
        pl.close();
        const bool saved = rc.save();
        const QString saveError = rc.errorMessage();
        rc.close();
        if (!saved)
            throw UserError(QStringLiteral("save: ") + saveError);
        if (result != MediaPlayer::NotifyResult::Successful)
            throw UserError(QStringLiteral("playback ended with %1 %2").arg(int(result)).arg(message));
    } catch (const UserError &error) {
        std::printf("%s\n", error.what());
        return 1;
    }
    // Where the memory went, for a look by hand: the benchmark reads the peak
    // from the process's resource usage.
    if (std::FILE *status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, status))
            if (!std::strncmp(line, "VmHWM", 5) || !std::strncmp(line, "Rss", 3))
                std::fputs(line, stdout);
        std::fclose(status);
    }
    std::printf("ok\n");
    return 0;
}
