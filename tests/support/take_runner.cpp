// A program that records one MIDI file through the engine and real takes, as
// the window program does, and ends on SIGTERM, SIGINT or SIGHUP as it does
// when closed: the tests kill it mid-take. With "fast" it makes a fast
// conversion instead.
//
//   take_runner MIDI WAV [fast]
// Prints "recording" once the take has started; exits 0 when the take was
// saved (complete or stopped), 1 otherwise.
#include "core/TerminationSignals.h"
#include "core/UserError.h"
#include "midi/Music.h"
#include "recording/RecordingEngine.h"
#include "recordlist/RecordingList.h"
#include "take/Takes.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstring>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const bool fast = argc == 4 && std::strcmp(argv[3], "fast") == 0;
    if (argc != 3 && !fast) {
        std::fprintf(stderr, "usage: take_runner MIDI WAV [fast]\n");
        return 2;
    }
    TerminationSignals termination;
    RecordingList list;
    RecordingEngine engine(list, standardTakes());
    if (fast)
        engine.setSource(TakeSource::FastConversion);
    int status = 0;
    QObject::connect(&engine, &RecordingEngine::failed, [&status](const QString &message) {
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
        status = 1;
    });
    QObject::connect(&engine, &RecordingEngine::startEnabledChanged, &app, [](bool enabled) {
        if (enabled)
            QCoreApplication::exit();
    });
    QObject::connect(&termination, &TerminationSignals::received, &engine, [&engine] { engine.stopAndSave(); });
    try {
        engine.startSingle(openMusic(argv[1]), argv[2]);
    } catch (const UserError &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    std::printf("recording\n");
    std::fflush(stdout);
    app.exec();
    return status;
}
