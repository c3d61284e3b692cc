// The stems rows: the command line's fast conversion of a piece with and
// without a file per channel, timed whole, its peak memory read, and the
// stems added together in floating point compared with the mix.
//
//   sorvane_bench_stems SORVANE-CONVERT FOLDER [MIDI...]
//
// Without MIDI files it writes its own 16-channel piece (60 s) into FOLDER.
// Prints a markdown table: per piece, the mix alone and with its stems
// (wall seconds, CPU seconds, peak memory), their ratios, and how far the
// sum of the stems is from the mix, in dB relative to the mix's RMS.
#include "Clock.h"
#include "Spawn.h"

#include "support/MidiWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <cstdio>
#include <sndfile.h>

using namespace sorvane;

namespace {

// Every channel busy: fifteen instruments, each its own arpeggio over a
// chord that changes every two seconds, and the drums on channel 10.
QByteArray sixteenChannelPiece(double seconds)
{
    MidiWriter midi;
    const int track = midi.addTrack();
    const int programs[] = {0, 4, 24, 32, 40, 48, 56, 61, 65, 71, 73, 80, 88, 11, 19, 0};
    const int chords[][3] = {{60, 64, 67}, {57, 60, 64}, {53, 57, 60}, {55, 59, 62}};
    for (int channel = 0; channel < 16; ++channel)
        if (channel != 9)
            midi.program(track, 0, channel, programs[channel]);
    const double step = 0.25;
    for (int n = 0; n * step < seconds; ++n) {
        const int tick = ticksFor(n * step);
        const int end = ticksFor((n + 1) * step) - 1;
        const int *chord = chords[(n / 8) % 4];
        for (int channel = 0; channel < 16; ++channel) {
            if (channel == 9) {
                const int drum = n % 4 == 0 ? 36 : n % 4 == 2 ? 38 : 42;
                midi.noteOn(track, tick, 9, drum, 100);
                midi.noteOff(track, end, 9, drum);
                continue;
            }
            if ((n + channel) % 2 != 0)
                continue;
            const int note = chord[(n + channel) % 3] + 12 * ((channel % 3) - 1);
            midi.noteOn(track, tick, channel, note, 70);
            midi.noteOff(track, end, channel, note);
        }
    }
    return midi.bytes();
}

struct Run
{
    bool ok = false;
    double wall = NAN, cpu = NAN, peakMiB = NAN;
};

Run convert(const QString &program, const QStringList &arguments, const QString &log)
{
    std::vector<std::string> argv{QFile::encodeName(program).toStdString()};
    for (const QString &argument : arguments)
        argv.push_back(QFile::encodeName(argument).toStdString());
    Run run;
    const double start = monotonicSeconds();
    Child child = spawnChild(argv, QFile::encodeName(log).toStdString());
    if (child.pid < 0)
        return run;
    watchChildren({&child}, {&child}, 3600, start, nullptr);
    run.wall = monotonicSeconds() - start;
    run.ok = child.succeeded();
    run.cpu = child.cpuSeconds;
    run.peakMiB = double(child.peakRssKiB) / 1024.0;
    return run;
}

// Reads a float file whole in blocks and adds it into sum (or, for the
// mix, keeps it); false when it cannot be read.
bool readInto(const QString &path, std::vector<double> &into, bool add)
{
    SF_INFO info{};
    SNDFILE *file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!file)
        return false;
    const size_t samples = size_t(info.frames) * size_t(info.channels);
    if (into.size() < samples)
        into.resize(samples, 0.0);
    std::vector<float> block(65536);
    size_t at = 0;
    for (sf_count_t got; (got = sf_read_float(file, block.data(), sf_count_t(block.size()))) > 0;) {
        for (sf_count_t i = 0; i < got; ++i)
            into[at + size_t(i)] = add ? into[at + size_t(i)] + double(block[size_t(i)]) : double(block[size_t(i)]);
        at += size_t(got);
    }
    sf_close(file);
    return at == samples;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: %s SORVANE-CONVERT FOLDER [MIDI...]\n", argv[0]);
        return 2;
    }
    const QString program = args[0];
    const QString folder = QDir(args[1]).absolutePath();
    QDir().mkpath(folder);
    QStringList pieces = args.mid(2);
    if (pieces.isEmpty()) {
        const QString piece = folder + "/sixteen-channels.mid";
        QFile file(piece);
        if (!file.open(QIODevice::WriteOnly) || file.write(sixteenChannelPiece(60.0)) < 0)
            return 1;
        pieces << piece;
    }

    std::printf("| piece | mix: wall s / CPU s / peak MiB | mix + stems: wall s / CPU s / peak MiB | stems | "
                "time × | memory × | stems − mix |\n|---|---|---|---|---|---|---|\n");
    for (const QString &piece : pieces) {
        const QString name = QFileInfo(piece).completeBaseName();
        const QString mixFolder = folder + "/mix-" + name, stemsFolder = folder + "/stems-" + name;
        QDir(mixFolder).removeRecursively();
        QDir(stemsFolder).removeRecursively();
        QDir().mkpath(mixFolder);
        QDir().mkpath(stemsFolder);
        const QStringList common{"-q", "-f", "-j", "1", "--bits", "32", piece};
        const Run mix = convert(program, common + QStringList{"-o", mixFolder + "/out.wav"}, folder + "/mix.log");
        const Run stems = convert(program, common + QStringList{"--stems", "-o", stemsFolder + "/out.wav"},
                                  folder + "/stems.log");
        if (!mix.ok || !stems.ok) {
            std::printf("| %s | failed (see %s) |||||\n", qPrintable(name), qPrintable(folder));
            continue;
        }
        std::vector<double> mixSamples, sum;
        bool read = readInto(stemsFolder + "/out.wav", mixSamples, false);
        const QStringList stemFiles = QDir(stemsFolder).entryList({"out (ch*).wav"}, QDir::Files, QDir::Name);
        for (const QString &stem : stemFiles)
            read = read && readInto(stemsFolder + '/' + stem, sum, true);
        double difference = 0, reference = 0;
        for (size_t i = 0; read && i < mixSamples.size(); ++i) {
            const double s = i < sum.size() ? sum[i] : 0.0;
            difference += (s - mixSamples[i]) * (s - mixSamples[i]);
            reference += mixSamples[i] * mixSamples[i];
        }
        const double db = 10 * std::log10(std::max(difference, 1e-30) / std::max(reference, 1e-30));
        std::printf("| %s | %.1f / %.1f / %.0f | %.1f / %.1f / %.0f | %lld | %.2f | %.2f | %s |\n", qPrintable(name),
                    mix.wall, mix.cpu, mix.peakMiB, stems.wall, stems.cpu, stems.peakMiB, (long long)stemFiles.size(),
                    stems.cpu / mix.cpu, stems.peakMiB / mix.peakMiB,
                    read ? qPrintable(QString::number(db, 'f', 1) + " dB") : "unreadable");
        std::fflush(stdout);
        QDir(mixFolder).removeRecursively();
        QDir(stemsFolder).removeRecursively();
    }
    return 0;
}
