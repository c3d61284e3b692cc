// A batch of takes through the program's recording engine, with its real
// takes, each timed on its way in and out.
//
//   sorvane_bench_batch [--device] OUTPUT.wav MIDI...
//
// Prints, one a line:
//   take INDEX PATH            the WAV file of each take, in order
//   start INDEX MS             how long that take's start() took
//   save INDEX MS FINISHED     from the end of its music (its last sound out
//                              of the output) to its file at its name, and
//                              to its finished()
//   gap INDEX MS AUDIBLE       for each take after the first: from the
//                              previous take's finished() to the return of
//                              this take's start() (recording and playback
//                              under way); and from the previous take's last
//                              sound to this take's first sound on the output
//   resources INDEX RSS_KB FDS resident memory and open descriptors of this
//                              process as each take after the first starts
//   VmHWM: …                   the peak resident memory
//   ok                         or the cause of a failure (exit status 1)
#include "EngineRun.h"
#include "TakeTiming.h"

#include "core/UserError.h"
#include "take/Takes.h"
#include "ui/WindowRecording.h"
#include "recordlist/RecordingList.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>
#include <cstdio>
#include <deque>

using namespace sorvane;

namespace {

// When each take started and ended, as the engine saw it.
struct TakeTimes
{
    QByteArray path;
    double startCalled = -1;
    double startReturned = -1;
    double finished = -1;
};

// The real take, with its start and its end timed.
class TimedTake : public Take
{
public:
    TimedTake(std::unique_ptr<Take> inner, TakeTimes &times) : inner_(std::move(inner)), times_(times)
    {
        connect(inner_.get(), &Take::finished, this, [this](const TakeResult &result) {
            times_.finished = monotonicSeconds();
            emit finished(result);   // the engine may delete this take here
        });
        connect(inner_.get(), &Take::notice, this, &Take::notice);
    }

    void start() override
    {
        times_.startCalled = monotonicSeconds();
        inner_->start();
        times_.startReturned = monotonicSeconds();
    }
    void stopAndSave() override { inner_->stopAndSave(); }
    QString stopFailure() const override { return inner_->stopFailure(); }
    Progress progress() const override { return inner_->progress(); }

private:
    std::unique_ptr<Take> inner_;
    TakeTimes &times_;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    SoundOrigin origin = SoundOrigin::Synthesizer;
    if (args.value(0) == QLatin1String("--device")) {
        origin = SoundOrigin::RecordingDevice;
        args.removeFirst();
    }
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: %s [--device] OUTPUT.wav MIDI...\n", argv[0]);
        return 2;
    }
    const QFileInfo output(args[0]);

    RecordingList list;
    for (int i = 1; i < args.size(); ++i)
        list.append(QFile::encodeName(args[i]));

    std::deque<TakeTimes> times;    // stable addresses: each TimedTake holds its entry
    QString failure;
    try {
        const OutputMonitor monitor;
        const FolderWatch folder(QFile::encodeName(output.absolutePath()));
        TakeFactory realTakes = standardTakes();
        TakeFactory timedTakes = [&](const TakeRequest &request) -> std::unique_ptr<Take> {
            if (!times.empty()) {
                const auto [rss, fds] = residentMemoryAndDescriptors();
                std::printf("resources %zu %ld %d\n", times.size(), rss, fds);
            }
            times.push_back(TakeTimes{request.outputPath});
            return std::make_unique<TimedTake>(realTakes(request), times.back());
        };
        {
            WindowRecording engine(list, timedTakes);
            engine.setSource(origin, Pace::RealTime);
            failure = runUntilIdle(
                engine, [&] { engine.startBatch(QFile::encodeName(output.filePath())); }, 10 * 60 * 1000,
                QStringLiteral("the batch did not end"));
        }
        if (failure.isEmpty() && int(times.size()) != list.count())
            failure = QStringLiteral("%1 takes of %2").arg(times.size()).arg(list.count());
        for (size_t i = 0; i < times.size(); ++i) {
            const TakeTimes &t = times[i];
            std::printf("take %zu %s\n", i, t.path.constData());
            std::printf("start %zu %.2f\n", i, 1000 * (t.startReturned - t.startCalled));
            const double musicEnd = monitor.lastSoundEndBefore(t.finished);
            const QFileInfo file(QFile::decodeName(t.path));
            const double savedAt = file.exists() ? folder.completedAtWaiting(QFile::encodeName(file.fileName()), 2.0) : -1;
            if (t.finished > 0 && musicEnd > t.startCalled && savedAt > 0)
                std::printf("save %zu %.2f %.2f\n", i, 1000 * (savedAt - musicEnd), 1000 * (t.finished - musicEnd));
            if (i == 0)
                continue;
            const TakeTimes &previous = times[i - 1];
            const double previousEnd = monitor.lastSoundEndBefore(previous.finished);
            const double firstSound = monitor.firstSoundAfter(t.startCalled);
            std::printf("gap %zu %.2f %.2f\n", i, 1000 * (t.startReturned - previous.finished),
                        previousEnd > 0 && firstSound > 0 ? 1000 * (firstSound - previousEnd) : -1.0);
        }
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
