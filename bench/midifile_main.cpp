// How long reading a very large MIDI file takes and how much memory it needs:
// writes a file of about 50 MB (17.5 million events) and reads it as the
// program does, through readMidiFile.
//
//   sorvane_bench_midifile [FILE]     # FILE is written, then read; a
//                                     # temporary file when not given
#include "midi/MidiFile.h"
#include "core/UserError.h"

#include <QByteArray>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <sys/resource.h>

using namespace sorvane;

namespace {

constexpr int trackCount = 16;
constexpr int eventsPerTrack = 1'093'750;    // 17.5 million in all

void putBigEndian(std::string &out, uint32_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out += char(value >> (8 * i) & 0xFF);
}

// Sixteen tracks of notes one tick apart, in running status (three bytes
// an event), written one track at a time so that writing needs little memory.
bool writeLargeFile(const QByteArray &path)
{
    std::ofstream file(path.constData(), std::ios::binary);
    std::string chunk = "MThd";
    putBigEndian(chunk, 6, 4);
    putBigEndian(chunk, 1, 2);
    putBigEndian(chunk, trackCount, 2);
    putBigEndian(chunk, 480, 2);
    file << chunk;
    for (int track = 0; track < trackCount; ++track) {
        std::string events;
        events.reserve(size_t(eventsPerTrack) * 3 + 16);
        events += '\0';
        events += char(0x90 | track);
        events += char(60);
        events += char(100);
        for (int i = 1; i < eventsPerTrack; ++i) {
            events += char(1);
            events += char(48 + (i / 2 + track) % 36);
            events += char(i % 2 ? 0 : 100);
        }
        events += std::string("\x00\xFF\x2F\x00", 4);
        chunk = "MTrk";
        putBigEndian(chunk, uint32_t(events.size()), 4);
        file << chunk << events;
    }
    return bool(file.flush());
}

// Resident memory now and at its peak, in MB, as the kernel counts it.
double statusField(const char *name)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(name, 0) == 0)
            return std::stod(line.substr(std::string(name).size())) / 1024.0;
    return -1;
}

double processorSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir dir;
    const QByteArray path = argc > 1 ? QByteArray(argv[1]) : QFile::encodeName(dir.filePath("large.mid"));
    if (!writeLargeFile(path)) {
        std::fprintf(stderr, "cannot write %s\n", path.constData());
        return 1;
    }
    std::ifstream sized(path.constData(), std::ios::binary | std::ios::ate);
    const double fileMegabytes = double(sized.tellg()) / (1024.0 * 1024.0);

    const double residentBefore = statusField("VmRSS:");
    const auto start = std::chrono::steady_clock::now();
    const double processorAtStart = processorSeconds();
    size_t events = 0;
    double lengthSeconds = 0;
    try {
        const MidiSequence sequence = readMidiFile(path);
        events = sequence.events.size();
        lengthSeconds = sequence.lengthSeconds();
    } catch (const UserError &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double processor = processorSeconds() - processorAtStart;
    const double peak = statusField("VmHWM:");

    std::printf("file            %.1f MB, %zu events in %d tracks, %.0f s of music\n",
                fileMegabytes, events, trackCount, lengthSeconds);
    std::printf("read and parse  %.2f s (%.2f s of processor time)\n", seconds, processor);
    std::printf("peak resident   %.0f MB (%.0f MB before reading): %.1f times the file\n",
                peak, residentBefore, (peak - residentBefore) / fileMegabytes);
    return 0;
}
