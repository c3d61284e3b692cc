// A batch of takes through the program's own recording sequences: the real
// RecordingControl with a headless host that answers the save dialog with a
// fixed name and holds the list, and device commands timed on their way to
// the real devices.
//
//   sorvane_bench_batch OUTPUT.wav MIDI...
//
// Prints, one a line:
//   take INDEX PATH            the WAV file of each take, in order
//   gap INDEX STOP REC SAVE    for each take after the first, in ms: from the
//                              previous take's recorder stop (the end of its
//                              file) and from the end of its music to this
//                              take's recording start; the save in between
//   steps INDEX CMD(DEV)=MS... the device commands within that gap
//   resources INDEX RSS_KB FDS resident memory and open descriptors of this
//                              process as each take after the first starts
//   ok                         or the cause of a failure (exit status 1)
#include "media/MediaPlayer.h"
#include "core/UserError.h"
#include "recording/RecordingControl.h"
#include "recording/RecordingHost.h"
#include "recordlist/RecordingList.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <dirent.h>
#include <utility>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

// Resident memory (kB) and open file descriptors of this process.
std::pair<long, int> resources()
{
    long rss = 0;
    if (std::FILE *status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, status))
            if (std::sscanf(line, "VmRSS: %ld", &rss) == 1)
                break;
        std::fclose(status);
    }
    int fds = 0;
    if (DIR *dir = opendir("/proc/self/fd")) {
        while (readdir(dir))
            ++fds;
        closedir(dir);
    }
    return {rss, fds - 3};   // ".", ".." and the descriptor of the listing itself
}

double nowMs()
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// What the devices were asked to do and when.
struct CommandLog
{
    struct Entry
    {
        QByteArray command;     // open, play, record, stop, save, close, finished
        QByteArray path;
        double begin = 0;
        double end = 0;
    };

    void add(const QByteArray &command, const QByteArray &path, double begin, double end)
    {
        std::lock_guard<std::mutex> lock(mutex);
        entries.push_back({command, path, begin, end});
    }

    std::mutex mutex;   // finished is logged on a device thread
    std::vector<Entry> entries;
};

class TimedDevice : public MediaDevice
{
public:
    TimedDevice(std::unique_ptr<MediaDevice> inner, QByteArray path, CommandLog &log)
        : inner_(std::move(inner)), path_(std::move(path)), log_(log)
    {
    }
    ~TimedDevice() override
    {
        const double begin = nowMs();
        inner_.reset();
        log_.add("close", path_, begin, nowMs());
    }

    DeviceResult play(Finished finished) override { return timed("play", [&] { return inner_->play(wrap(std::move(finished))); }); }
    DeviceResult record(Finished finished) override { return timed("record", [&] { return inner_->record(wrap(std::move(finished))); }); }
    DeviceResult stop() override { return timed("stop", [&] { return inner_->stop(); }); }
    DeviceResult save(const QByteArray &path) override { return timed("save", [&] { return inner_->save(path); }); }

private:
    template<typename F>
    DeviceResult timed(const QByteArray &command, F call)
    {
        const double begin = nowMs();
        DeviceResult result = call();
        log_.add(command, path_, begin, nowMs());
        return result;
    }

    Finished wrap(Finished finished)
    {
        return [this, finished = std::move(finished)](bool ok, const QString &message) {
            const double t = nowMs();
            log_.add("finished", path_, t, t);
            finished(ok, message);
        };
    }

    std::unique_ptr<MediaDevice> inner_;
    QByteArray path_;
    CommandLog &log_;
};

class HeadlessHost : public RecordingHost
{
public:
    explicit HeadlessHost(QByteArray saveName) : saveName_(std::move(saveName)) {}

    bool showOpenDialog() override { return false; }
    QByteArray openDialogFileName() const override { return {}; }
    bool showSaveDialog() override { return true; }
    QByteArray saveDialogFileName() const override { return saveName_; }
    void setGoEnabled(bool enabled) override { goEnabled = enabled; }
    void setNokori(const QString &) override {}
    void setLabel(const QString &) override {}
    void setTimerEnabled(bool enabled) override
    {
        if (!enabled)
            timer.stop();
        else if (!timer.isActive())
            timer.start();
    }
    const RecordingList &recordingList() const override { return list; }

    RecordingList list;
    QTimer timer;
    bool goEnabled = true;

private:
    QByteArray saveName_;
};

const CommandLog::Entry *find(const std::vector<CommandLog::Entry> &entries, const QByteArray &command,
                              const QByteArray &path)
{
    for (const auto &e : entries)
        if (e.command == command && e.path == path)
            return &e;
    return nullptr;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s OUTPUT.wav MIDI...\n", argv[0]);
        return 2;
    }

    CommandLog log;
    DeviceOpener opener = [&log](const QByteArray &path) -> std::unique_ptr<MediaDevice> {
        const double begin = nowMs();
        auto device = openDeviceForFile(path);
        log.add("open", path, begin, nowMs());
        return std::make_unique<TimedDevice>(std::move(device), path, log);
    };

    HeadlessHost host(argv[1]);
    for (int i = 2; i < argc; ++i)
        host.list.append(argv[i]);
    host.timer.setInterval(1000);

    std::vector<QByteArray> takes;
    QString failure;
    {
        MediaPlayer pl(opener), rc(opener);
        RecordingControl control(host, pl, rc);
        QEventLoop loop;
        QObject::connect(&host.timer, &QTimer::timeout, &loop, [&] { control.timerTimer(); });
        QObject::connect(&pl, &MediaPlayer::notified, &loop,
                         [&](MediaPlayer::NotifyResult result, const QString &message) {
                             try {
                                 control.plNotify(result, message);
                             } catch (const UserError &error) {
                                 failure = error.message();
                             }
                             if (control.takeRunning()) {
                                 const auto [rss, fds] = resources();
                                 std::printf("resources %d %ld %d\n", control.state().takeIndex, rss, fds);
                             }
                             if (!failure.isEmpty() || (!control.takeRunning() && host.goEnabled))
                                 loop.quit();
                         });
        QTimer::singleShot(10 * 60 * 1000, &loop, [&] {
            failure = QStringLiteral("the batch did not end");
            loop.quit();
        });
        try {
            control.goClick();
            loop.exec();
        } catch (const UserError &error) {
            failure = error.message();
        }
    }

    std::lock_guard<std::mutex> lock(log.mutex);
    const auto &entries = log.entries;
    for (const auto &e : entries)
        if (e.command == "open" && e.path.endsWith(".wav"))
            takes.push_back(e.path);
    for (size_t i = 0; i < takes.size(); ++i) {
        std::printf("take %zu %s\n", i, takes[i].constData());
        if (i == 0)
            continue;
        const auto *stop = find(entries, "stop", takes[i - 1]);
        const auto *save = find(entries, "save", takes[i - 1]);
        const auto *record = find(entries, "record", takes[i]);
        // The music of the previous take: the last sequencer end before this record.
        const CommandLog::Entry *musicEnd = nullptr;
        for (const auto &e : entries)
            if (e.command == "finished" && !e.path.endsWith(".wav") && record && e.begin < record->begin)
                musicEnd = &e;
        if (!stop || !save || !record || !musicEnd) {
            failure = QStringLiteral("take %1: commands missing from the log").arg(i);
            continue;
        }
        std::printf("gap %zu %.1f %.1f %.1f\n", i, record->end - stop->begin, record->end - musicEnd->begin,
                    save->end - save->begin);
        // Where the gap went: every device command in it, with its duration.
        std::printf("steps %zu", i);
        for (const auto &e : entries)
            if (e.command != "finished" && e.begin >= stop->begin && e.end <= record->end)
                std::printf(" %s(%s)=%.1f", e.command.constData(), e.path.endsWith(".wav") ? "rc" : "pl", e.end - e.begin);
        std::printf("\n");
    }
    if (!failure.isEmpty()) {
        std::printf("%s\n", failure.toUtf8().constData());
        return 1;
    }
    if (std::FILE *status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, status))
            if (!std::strncmp(line, "VmHWM", 5))
                std::fputs(line, stdout);
        std::fclose(status);
    }
    std::printf("ok\n");
    return 0;
}
