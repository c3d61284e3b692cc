// Fast conversions through the program's recording engine and its standard
// takes, as the program runs them, in a process of its own so that the
// benchmark can time it whole (soundfont loading included, as for the
// fluidsynth command it is compared with) and read its peak memory.
//
//   sorvane_bench_fast [--soundfont SF2] [--parallel N] OUTPUT.wav MIDI...
//
// One MIDI file is a single take into OUTPUT.wav; more are a batch, each
// take's number inserted into the name, N at once (0, the default: one per
// core). Prints, one a line:
//   parallel N          how many takes ran at once at most
//   take INDEX PATH     the WAV file of each take, in order
//   visible NAME        a file that could be seen at its final name before
//                       it was complete (created or written there); none is
//                       expected: a take appears at its name by a rename
//   watch overflowed    the folder watch lost events; "visible" is unknown
//   watch missed NAME   a take's rename was not seen; the same
//   VmHWM: …            the peak resident memory
//   ok                  or the cause of the failure (exit status 1)
#include "EngineRun.h"
#include "TakeTiming.h"

#include "core/UserError.h"
#include "midi/Music.h"
#include "recording/BatchTakePath.h"
#include "ui/WindowRecording.h"
#include "recordlist/RecordingList.h"
#include "synth/Synthesizer.h"
#include "take/Takes.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QThread>
#include <QTimer>
#include <cstdio>

using namespace sorvane;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QByteArray soundFont = Synthesizer::defaultSoundFont();
    int parallel = 0;
    while (args.size() >= 2 && args[0].startsWith(QLatin1String("--"))) {
        if (args[0] == QLatin1String("--soundfont"))
            soundFont = QFile::encodeName(args[1]);
        else if (args[0] == QLatin1String("--parallel"))
            parallel = args[1].toInt();
        else
            break;
        args = args.mid(2);
    }
    if (args.size() < 2 || args[0].startsWith(QLatin1String("--"))) {
        std::fprintf(stderr, "usage: %s [--soundfont SF2] [--parallel N] OUTPUT.wav MIDI...\n", argv[0]);
        return 2;
    }
    const QByteArray output = QFile::encodeName(QFileInfo(args[0]).absoluteFilePath());
    const bool batch = args.size() > 2;

    RecordingList list;
    for (int i = 1; i < args.size(); ++i)
        list.append(QFile::encodeName(args[i]));

    QString failure;
    try {
        const FolderWatch folder(QFile::encodeName(QFileInfo(args[0]).absolutePath()));
        {
            WindowRecording engine(list, standardTakes(soundFont));
            engine.setSource(SoundOrigin::Synthesizer, Pace::Fast);
            engine.setParallelConversions(parallel);
            failure = runUntilIdle(
                engine,
                [&] {
                    if (batch)
                        engine.startBatch(output);
                    else
                        engine.startSingle(openMusic(QFile::encodeName(args[1])), output);
                },
                30 * 60 * 1000, QStringLiteral("the conversion did not end"));
            engine.stop();
        }
        const int takes = int(list.count());
        const int atOnce = parallel > 0 ? parallel : std::max(1, QThread::idealThreadCount());
        std::printf("parallel %d\n", batch ? std::min(atOnce, takes) : 1);
        for (int i = 0; i < (batch ? takes : 1); ++i) {
            const QByteArray path = batch ? batchTakePath(output, i) : output;
            const QFileInfo file(QFile::decodeName(path));
            std::printf("take %d %s\n", i, path.constData());
            if (failure.isEmpty() && !file.exists())
                failure = QStringLiteral("%1 was not made").arg(file.filePath());
            // Every event before a take's rename is read once the watch has
            // read the rename.
            if (file.exists() && folder.completedAtWaiting(QFile::encodeName(file.fileName()), 2.0) < 0)
                std::printf("watch missed %s\n", file.fileName().toUtf8().constData());
        }
        for (const QByteArray &name : folder.visibleIncomplete())
            std::printf("visible %s\n", name.constData());
        if (folder.overflowed())
            std::printf("watch overflowed\n");
    } catch (const UserError &error) {
        failure = error.message();
    }
    if (!failure.isEmpty()) {
        std::printf("%s\n", failure.toUtf8().constData());
        return 1;
    }
    printPeakMemory();
    std::printf("ok\n");
    return 0;
}
