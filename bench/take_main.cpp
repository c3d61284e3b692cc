// One take through the program's real-time take, exactly as a single
// recording runs in the program, in a process of its own so that the
// benchmark can read its CPU time and peak memory.
//
//   sorvane_bench_take [--device] MIDI WAV
//
// --device records from the recording device (the default source) instead
// of the synthesiser's own blocks. Prints, one a line:
//   start_ms MS        how long start() took
//   save_ms MS         from the end of the music (its last sound out of the
//                      output) to the file at its name
//   finished_ms MS     from the end of the music to finished()
//                      (neither when nothing was heard: a silent file)
//   notice TEXT        what the take noticed in passing
//   VmHWM: …           the peak resident memory
//   ok                 or the cause of the failure (exit status 1); a take
//                      that broke off prints its timings first and then
//                      "incomplete: " and its message
#include "TakeTiming.h"

#include "core/UserError.h"
#include "midi/MidiFile.h"
#include "midi/Music.h"
#include "support/TakeRequests.h"
#include "take/Takes.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>
#include <cstdio>

using namespace sorvane;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    SoundOrigin origin = SoundOrigin::Synthesizer;
    if (args.value(0) == QLatin1String("--device")) {
        origin = SoundOrigin::RecordingDevice;
        args.removeFirst();
    }
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: %s [--device] MIDI WAV\n", argv[0]);
        return 2;
    }
    const QByteArray midi = QFile::encodeName(args[0]), wav = QFile::encodeName(args[1]);
    const QFileInfo wavInfo(args[1]);

    try {
        const OutputMonitor output;
        const FolderWatch folder(QFile::encodeName(wavInfo.absolutePath()));
        const Music music = openMusic(midi);
        TakeFactory takes = standardTakes();
        std::unique_ptr<Take> take = takes(takeRequest(music, wav, origin));

        bool complete = false;
        bool ended = false;
        QString message = QStringLiteral("the take did not end");
        double finishedAt = 0;
        QEventLoop loop;
        QObject::connect(take.get(), &Take::finished, &loop, [&](const TakeResult &result) {
            finishedAt = monotonicSeconds();
            complete = result.made();
            message = result.message;
            ended = true;
            loop.quit();
        });
        QObject::connect(take.get(), &Take::notice, &loop,
                         [](const QString &text) { std::printf("notice %s\n", qPrintable(text)); });
        // A take that never ends is a failure, not a hang.
        QTimer::singleShot(int(music.sequence->lengthSeconds() * 1000) + 60 * 1000, &loop, &QEventLoop::quit);

        const double startCalled = monotonicSeconds();
        take->start();
        std::printf("start_ms %.2f\n", 1000 * (monotonicSeconds() - startCalled));
        loop.exec();
        if (!ended) {
            take->stopAndSave();
            throw UserError(message);
        }
        // The rename that saves the file comes before finished(), but the
        // watch's thread may not have read it yet: the file itself says
        // whether it was saved.
        const bool saved = QFileInfo::exists(args[1]);
        const double savedAt = saved ? folder.completedAtWaiting(QFile::encodeName(wavInfo.fileName()), 2.0) : -1;
        if (complete && !saved)
            throw UserError(QStringLiteral("the file never appeared at its name"));
        // A silent file makes a silent take, which is no failure: there is
        // only no end of the music to time the saving from.
        const double musicEnd = output.lastSoundEndBefore(finishedAt);
        if (musicEnd >= 0) {
            if (savedAt >= 0)
                std::printf("save_ms %.2f\n", 1000 * (savedAt - musicEnd));
            std::printf("finished_ms %.2f\n", 1000 * (finishedAt - musicEnd));
        }
        // What was kept is still worth comparing: the benchmark reads the file.
        if (!complete)
            throw UserError(QStringLiteral("incomplete: ") + QString(message).replace(QLatin1Char('\n'), QLatin1Char(' ')));
    } catch (const UserError &error) {
        std::printf("%s\n", error.what());
        return 1;
    }
    printPeakMemory();
    std::printf("ok\n");
    return 0;
}
