#include "TakeTiming.h"

#include "core/UserError.h"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <QString>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <poll.h>
#include <sys/inotify.h>
#include <time.h>
#include <unistd.h>

namespace sorvane {

namespace {

constexpr int rate = 44100;
constexpr int channels = 2;
// The monitor's fragment, set by the benchmark for each server (default 100
// ms, the take's own capture fragment). On PipeWire a shorter fragment makes
// the whole graph run at a shorter quantum than the take asks for, and on an
// idle machine that alone drops bits of the output (measured with paplay and
// parecord: a 10 ms recording stream beside them is enough). On PulseAudio a
// longer one lets the sink render that far ahead of what it plays, and the
// monitor would hear the music's end up to that much early.
int monitorFragmentFrames()
{
    const int ms = qEnvironmentVariableIntValue("SORVANE_BENCH_MONITOR_MS");
    return rate * (ms > 0 ? std::min(ms, 1000) : 100) / 1000;
}
const int fragmentFrames = monitorFragmentFrames();
constexpr double silenceBetweenSounds = 0.020;

} // namespace

struct OutputMonitor::Data
{
    pa_simple *stream = nullptr;
};

OutputMonitor::OutputMonitor() : d(std::make_unique<Data>())
{
    const pa_sample_spec spec{PA_SAMPLE_S16LE, rate, channels};
    pa_buffer_attr attr;
    std::memset(&attr, 0xff, sizeof attr);      // the server's defaults but for the fragment
    attr.fragsize = fragmentFrames * channels * sizeof(int16_t);
    int error = 0;
    d->stream = pa_simple_new(nullptr, "sorvane bench", PA_STREAM_RECORD, nullptr, "output monitor", &spec,
                              nullptr, &attr, &error);
    if (!d->stream)
        throw UserError(QStringLiteral("cannot record the output: ") + QString::fromUtf8(pa_strerror(error)));
    thread_ = std::thread([this] { run(); });
}

OutputMonitor::~OutputMonitor()
{
    stop_ = true;
    // A read returns with the next fragment; a source that stopped delivering
    // would block it for ever, so the thread and its stream are left then.
    const double deadline = monotonicSeconds() + 2.0;
    while (!done_ && monotonicSeconds() < deadline)
        usleep(5000);
    if (!done_) {
        std::fprintf(stderr, "output monitor: the source stopped delivering\n");
        thread_.detach();
        (void)d.release();
        return;
    }
    thread_.join();
    pa_simple_free(d->stream);
}

void OutputMonitor::run()
{
    std::vector<int16_t> fragment(size_t(fragmentFrames * channels));
    std::vector<Sound> heard;
    while (!stop_) {
        int error = 0;
        if (pa_simple_read(d->stream, fragment.data(), fragment.size() * sizeof(int16_t), &error) < 0)
            break;
        const double arrived = monotonicSeconds();
        // Frame by frame, so that a silence inside one fragment still splits.
        heard.clear();
        for (int f = 0; f < fragmentFrames; ++f) {
            if (fragment[size_t(2 * f)] == 0 && fragment[size_t(2 * f + 1)] == 0)
                continue;
            const double at = arrived - double(fragmentFrames - f) / rate;
            if (heard.empty() || at - heard.back().end > silenceBetweenSounds)
                heard.push_back({at, at + 1.0 / rate});
            else
                heard.back().end = at + 1.0 / rate;
        }
        if (heard.empty())
            continue;
        std::lock_guard<std::mutex> lock(mutex_);
        for (const Sound &s : heard) {
            if (sounds_.empty() || s.begin - sounds_.back().end > silenceBetweenSounds)
                sounds_.push_back(s);
            else
                sounds_.back().end = s.end;
        }
    }
    done_ = true;
}

std::vector<OutputMonitor::Sound> OutputMonitor::sounds() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return sounds_;
}

double OutputMonitor::lastSoundEndBefore(double time) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    double end = -1;
    for (const Sound &s : sounds_)
        if (s.begin < time)
            end = s.end;
    return end;
}

double OutputMonitor::firstSoundAfter(double time) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Sound &s : sounds_)
        if (s.begin >= time)
            return s.begin;
    return -1;
}

FolderWatch::FolderWatch(const QByteArray &folder)
{
    fd_ = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (fd_ < 0 || inotify_add_watch(fd_, folder.constData(), IN_MOVED_TO | IN_CLOSE_WRITE | IN_CREATE | IN_MODIFY) < 0) {
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        if (fd_ >= 0)
            close(fd_);
        throw UserError(QStringLiteral("cannot watch %1: %2").arg(QString::fromLocal8Bit(folder), why));
    }
    thread_ = std::thread([this] { run(); });
}

FolderWatch::~FolderWatch()
{
    stop_ = true;
    thread_.join();
    close(fd_);
}

void FolderWatch::run()
{
    alignas(inotify_event) char buffer[4096];
    while (!stop_) {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0)
            continue;
        const double now = monotonicSeconds();
        const ssize_t got = read(fd_, buffer, sizeof buffer);
        for (ssize_t at = 0; at < got;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
            if (event->mask & IN_Q_OVERFLOW)
                overflowed_ = true;
            if (event->len > 0)
                record(QByteArray(event->name), event->mask, now);
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
}

void FolderWatch::record(const QByteArray &name, uint32_t mask, double now)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // The take's own descriptor is closed after the rename: a close then is
    // of the finished file.
    const bool renamedIn = renamedIn_[name];
    if (!name.startsWith('.') && ((mask & (IN_CREATE | IN_MODIFY)) || ((mask & IN_CLOSE_WRITE) && !renamedIn))
        && std::find(visibleIncomplete_.begin(), visibleIncomplete_.end(), name) == visibleIncomplete_.end())
        visibleIncomplete_.push_back(name);
    if (mask & IN_MOVED_TO)
        renamedIn_[name] = true;
    if (mask & (IN_MOVED_TO | IN_CLOSE_WRITE))
        completed_[name] = now;
}

double FolderWatch::completedAtWaiting(const QByteArray &name, double timeoutSeconds) const
{
    const double deadline = monotonicSeconds() + timeoutSeconds;
    double at = completedAt(name);
    while (at < 0 && monotonicSeconds() < deadline) {
        usleep(5000);
        at = completedAt(name);
    }
    return at;
}

std::vector<QByteArray> FolderWatch::visibleIncomplete() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return visibleIncomplete_;
}

double FolderWatch::completedAt(const QByteArray &name) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = completed_.find(name);
    return it == completed_.end() ? -1 : it->second;
}

void printPeakMemory()
{
    if (std::FILE *status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, status))
            if (!std::strncmp(line, "VmHWM", 5))
                std::fputs(line, stdout);
        std::fclose(status);
    }
}

std::pair<long, int> residentMemoryAndDescriptors()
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

} // namespace sorvane
