// A program that records one MIDI file through the scheduler and real takes,
// as the window program does, and ends on SIGTERM, SIGINT or SIGHUP as it does
// when closed: the tests kill it mid-take. With "fast" it makes a fast
// conversion instead; with "stems", a take in real time that also writes a
// file per channel.
//
//   take_runner MIDI WAV [fast|stems]
// Prints "recording" once the take has started; exits 0 when the take was
// saved (complete or stopped), 1 otherwise.
#include "core/TerminationSignals.h"
#include "core/UserError.h"
#include "midi/Music.h"
#include "recording/TakeScheduler.h"
#include "take/Takes.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstring>

using namespace sorvane;

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const bool fast = argc == 4 && std::strcmp(argv[3], "fast") == 0;
    const bool stems = argc == 4 && std::strcmp(argv[3], "stems") == 0;
    if (argc != 3 && !fast && !stems) {
        std::fprintf(stderr, "usage: take_runner MIDI WAV [fast|stems]\n");
        return 2;
    }
    TerminationSignals termination;
    TakeScheduler scheduler(standardTakes());
    if (fast)
        scheduler.setPace(Pace::Fast);
    if (stems) {
        SoundSettings sound;
        sound.stems = StemFiles::WithMix;
        scheduler.setSoundSettings(sound);
    }
    int status = 0;
    const auto fail = [&status](const QString &message) {
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
        status = 1;
    };
    QObject::connect(&scheduler, &TakeScheduler::workEnded, &app, [&fail](const QString &failure) {
        if (!failure.isEmpty())
            fail(failure);
        QCoreApplication::exit();
    });
    QObject::connect(&termination, &TerminationSignals::received, &scheduler, [&scheduler, &fail] {
        if (const QString failure = scheduler.stop(); !failure.isEmpty())
            fail(failure);
        QCoreApplication::exit();
    });
    try {
        const QByteArray midi = argv[1];
        scheduler.start(TakeJobs{[] { return 1; }, [&](int) {
                                     return TakeJob{midi, argv[2], [midi](int rate) { return openMusic(midi, rate); }};
                                 }});
    } catch (const UserError &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    std::printf("recording\n");
    std::fflush(stdout);
    app.exec();
    return status;
}
