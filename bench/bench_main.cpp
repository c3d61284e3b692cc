// The fidelity and performance benchmark of a real-time take: records the
// benchmark's own MIDI files through the program, from the synthesiser and
// from the recording device (and, for comparison, through the fluidsynth
// command-line player recorded by parecord), on a private PulseAudio server
// and a private PipeWire server, idle and loaded; compares every recording
// with the offline render of the same file and writes the tables. Before
// them, on the idle machine and without a sound server, the fast
// conversions against the fluidsynth command line's fast render
// (--fast-only: those alone).
//
//   sorvane_bench [--quick] [--fast-only] [--runs N] [--out DIR] [--servers pulseaudio,pipewire]
//   sorvane_bench --compare MIDI WAV
//   sorvane_bench --piece SECONDS MIDI     writes the benchmark's piece
//
// Run from the top of the source tree (bench/run.sh does): the private
// servers are started with scripts/private-pulse.sh and
// scripts/private-pipewire.sh.
#include "Analysis.h"
#include "BenchMidiFiles.h"
#include "BenchReport.h"
#include "BenchRuns.h"
#include "FastRuns.h"
#include "Spawn.h"

#include "core/UserError.h"
#include "midi/MidiFile.h"
#include "support/OfflineRender.h"
#include "synth/Synthesizer.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QTemporaryDir>
#include <csignal>
#include <cstdio>
#include <unistd.h>

using namespace sorvane;

namespace {

// What the command line can change, with the values for a full benchmark. The take lengths are in
// seconds, and main lowers them for --quick after all arguments are read.
struct Options
{
    bool quick = false;
    bool fastOnly = false;
    // Counts passes over the real-time pipelines only; fastRows does not look at it.
    int runs = 1;
    double shortTake = 10;
    double longTake = 120;
    int batchEntries = 5;
    // The order of lengths in fastRows steps through the entries by 7, so a multiple of 7 here
    // would repeat some lengths and leave out others.
    int fastBatchEntries = 20;
    QString out = QStringLiteral("bench/out");
    QStringList servers = {QStringLiteral("pulseaudio"), QStringLiteral("pipewire")};
};

// One private server the benchmark can start. The key is what --servers is matched against and
// also goes into the names of the recordings; the label is for people. The script is called as
// "SCRIPT start FOLDER" and "SCRIPT stop FOLDER", and its start has to print PULSE_SERVER=... and
// exit with 0.
struct Server
{
    QString key, label, script;
    // The fragment in which the bench processes listen to the output: short
    // where it changes nothing but the sink's latency (PulseAudio), as long
    // as the take's capture where it would shorten the quantum of the whole
    // graph (PipeWire). See TakeTiming.cpp.
    int monitorMs;
};

// An entry added here can be chosen with --servers, but it runs by default only if its key is also
// in Options::servers.
const Server knownServers[] = {
    {QStringLiteral("pulseaudio"), QStringLiteral("PulseAudio"), QStringLiteral("scripts/private-pulse.sh"), 10},
    {QStringLiteral("pipewire"), QStringLiteral("PipeWire"), QStringLiteral("scripts/private-pipewire.sh"), 100},
};

// Runs a shell command; returns its exit status and, in output, what it
// printed (standard error included).
int runCommand(const QString &command, QString *output)
{
    // popen gives one stream only, so standard error is sent into it; this is how a script's
    // complaint reaches the message that PrivateServer::start puts in why.
    std::FILE *pipe = popen(QFile::encodeName(command + QStringLiteral(" 2>&1")).constData(), "r");
    if (!pipe)
        return -1;
    // Gathered as bytes and decoded once at the end, since a multi-byte character may be split
    // between two reads of the buffer.
    QByteArray text;
    char buffer[4096];
    while (size_t got = std::fread(buffer, 1, sizeof buffer, pipe))
        text.append(buffer, qsizetype(got));
    // Waits for the command to end. The pipe has been read to its end before this, so the command
    // cannot be stuck writing into a full pipe.
    const int status = pclose(pipe);
    *output = QString::fromLocal8Bit(text).trimmed();
    // A command ended by a signal has no exit status and gives -1, as does a failed popen, so
    // neither can be taken for success (0).
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A private sound server for the rows of one server, stopped when done.
class PrivateServer
{
public:
    // Returns false and sets why when the server does not start.
    bool start(const Server &server, QString *why)
    {
        // Kept for the destructor, which has to stop the server with the same script and folder it
        // was started with.
        script_ = server.script;
        if (!folder_.isValid()) {
            *why = QStringLiteral("no temporary folder");
            return false;
        }
        QString output;
        const int status = runCommand(QStringLiteral("%1 start %2").arg(script_, folder_.path()), &output);
        // Set before the status is looked at: a start that failed half way may have left processes
        // behind, and the destructor then still runs the script's stop.
        started_ = true;
        for (const QString &line : output.split(QLatin1Char('\n'))) {
            const int at = line.indexOf(QLatin1String("PULSE_SERVER="));
            // Both are needed: with exit status 0 but no PULSE_SERVER line there is no address to
            // record from, and the start counts as failed.
            if (status == 0 && at >= 0) {
                // The address is what follows the 13 characters of "PULSE_SERVER=". In "export
                // PULSE_SERVER=unix:/a" the name is found at 7, so the value is taken from 20. It
                // goes into this process's own environment, which programs started later inherit
                // by default.
                qputenv("PULSE_SERVER", line.mid(at + 13).trimmed().toLocal8Bit());
                qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder_.path() + QStringLiteral("/runtime")));
                // Read by the OutputMonitor of the bench processes, which would otherwise listen
                // in fragments of 100 ms.
                qputenv("SORVANE_BENCH_MONITOR_MS", QByteArray::number(server.monitorMs));
                return true;
            }
        }
        *why = QStringLiteral("%1 start failed (%2): %3").arg(script_).arg(status).arg(output.right(600));
        return false;
    }

    // Runs the script's stop while the folder still exists: members are destroyed after this body,
    // and only then does QTemporaryDir remove the folder. In main this happens at the end of each
    // turn of the server loop, also when it is left by break or by an exception, so one server is
    // stopped before the next starts.
    ~PrivateServer()
    {
        // Nothing was launched if the temporary folder could not be made, as start() returns
        // before running the script.
        if (!started_)
            return;
        QString output;
        runCommand(QStringLiteral("%1 stop %2").arg(script_, folder_.path()), &output);
        qunsetenv("PULSE_SERVER");
    }

private:
    QTemporaryDir folder_{QDir::tempPath() + QStringLiteral("/sorvane-bench-server.XXXXXX")};
    QString script_;
    bool started_ = false;
};

// Replaces what the file held. The folder must exist already, since QFile does not create it.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Set by the signal handlers in main, hence the type, which a handler may write. The loops poll it
// between runs, so a run under way returns before the benchmark stops.
volatile std::sig_atomic_t interrupted = 0;

// Analyses one recording against a fresh offline render of its MIDI file. The exit status follows
// the error that analyse() reports, not the figures printed: 1 for an error or an unreadable MIDI
// file, otherwise 0.
int compareByHand(const QString &midiPath, const QString &wav)
{
    QFile midi(midiPath);
    if (!midi.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(midiPath));
        return 1;
    }
    // A run of a single take, made up so that describe() can word the result as it does for the
    // benchmark's own runs.
    Run run;
    run.ok = true;
    run.takes.push_back(analyse(wav, renderOffline(midi.readAll())));
    const TakeFigures &t = run.takes[0];
    std::printf("%s\nchecked seconds %d, max shift %.1f ms, offset exact %s, identical %.4f, start lost %.1f ms, "
                "tail missing %.1f ms, recorded %.3f s, reference %.3f s\n",
                qPrintable(describe(run)), t.checkedSeconds, t.maxShiftMs, t.offsetExact ? "yes" : "no",
                t.identical, t.startLostMs, t.tailMissingMs, t.recordedSeconds, t.referenceSeconds);
    return t.error.isEmpty() ? 0 : 1;
}

// Names a soundfont by its file name and size, following symbolic links: a link default.sf2 to a
// 3145728-byte Other.sf2 gives "default.sf2 → Other.sf2 (3.0 MiB)". Only the file names are
// compared, so a link to a file of the same name in another folder shows one name. It may be
// called for a missing file, which fastRows skips afterwards.
QString soundFontLabel(const QString &path)
{
    const QFileInfo given(path);
    const QFileInfo file(given.canonicalFilePath());
    const QString size = QStringLiteral("%1 MiB").arg(double(file.size()) / (1024 * 1024), 0, 'f', 1);
    return file.fileName() == given.fileName() ? QStringLiteral("%1 (%2)").arg(given.fileName(), size)
                                               : QStringLiteral("%1 → %2 (%3)").arg(given.fileName(), file.fileName(), size);
}

// The fast rows: a single piece and a batch of pieces of mixed length, each
// soundfont, Sorvane against fluidsynth -F. Returns their markdown.
QString fastRows(const Options &o, const QString &work, const QString &bin)
{
    const QString folder = work + QStringLiteral("/fast");
    QDir().mkpath(folder);
    // The length is read back from the MIDI data and not taken from the seconds asked for, so the
    // speed figures rest on the music actually in the file.
    auto lengthOf = [](const QByteArray &midi) { return parsed(midi)->lengthSeconds(); };
    FastCase single;
    single.key = QStringLiteral("single");
    single.label = QStringLiteral("one piece of %1 s").arg(o.longTake);
    const QByteArray piece = benchPiece(o.longTake);
    single.midiPaths << folder + QStringLiteral("/single.mid");
    writeFile(single.midiPaths[0], piece);
    single.musicSeconds = lengthOf(piece);
    FastCase batch;
    batch.key = QStringLiteral("batch");
    batch.label = QStringLiteral("batch of %1, %2–%3 s").arg(o.fastBatchEntries).arg(o.shortTake).arg(o.longTake);
    for (int i = 0; i < o.fastBatchEntries; ++i) {
        // Lengths spread evenly over the range, in a mixed order.
        const int step = (i * 7) % o.fastBatchEntries;
        // With 20 entries from 10 to 120 s, i = 0, 1, 2, 3 give the steps 0, 7, 14, 1 and so about
        // 10, 50.5, 91.1 and 15.8 s; step 19 gives the full 120 s. As 7 and 20 share no factor,
        // each step comes once. The max() avoids dividing by zero for a batch of one.
        const double seconds = o.shortTake + (o.longTake - o.shortTake) * step / std::max(1, o.fastBatchEntries - 1);
        const QByteArray midi = benchPiece(seconds);
        batch.midiPaths << folder + QStringLiteral("/piece%1.mid").arg(i, 2, 10, QLatin1Char('0'));
        writeFile(batch.midiPaths.last(), midi);
        batch.musicSeconds += lengthOf(midi);
    }

    std::vector<SoundFontChoice> soundFonts = {
        {QStringLiteral("default"), soundFontLabel(QFile::decodeName(Synthesizer::defaultSoundFont())),
         QFile::decodeName(Synthesizer::defaultSoundFont())},
        {QStringLiteral("fluidr3"), soundFontLabel(QStringLiteral("/usr/share/sounds/sf2/FluidR3_GM.sf2")),
         QStringLiteral("/usr/share/sounds/sf2/FluidR3_GM.sf2")},
    };
    std::vector<FastResult> results;
    const double started = monotonicSeconds();
    for (const SoundFontChoice &soundFont : soundFonts) {
        // A soundfont that is not installed costs its own rows only; the others are still
        // measured.
        if (!QFileInfo::exists(soundFont.path)) {
            std::fprintf(stderr, "fast rows: %s is missing\n", qPrintable(soundFont.path));
            continue;
        }
        for (const FastCase *c : {&single, &batch}) {
            std::vector<FastTool> tools = {FastTool::Sorvane, FastTool::FluidsynthOneByOne};
            // Running two conversions at once means something only when there is more than one
            // file.
            if (c->isBatch())
                tools.push_back(FastTool::FluidsynthTwoAtATime);
            for (FastTool tool : tools) {
                // The empty text never reaches a report, because main checks the same flag as soon
                // as fastRows returns.
                if (interrupted)
                    return {};
                // Soundfont, case and tool are all in the name, so no combination writes into the
                // folder of another.
                const QString runFolder = folder + QStringLiteral("/%1-%2-%3").arg(soundFont.key, c->key).arg(int(tool));
                results.push_back(runFast(tool, bin, *c, soundFont, runFolder));
                const FastResult &r = results.back();
                std::fprintf(stderr, "[%4.1f min] fast, %s, %s, %s: %s s, %s music s/s, %s MiB, identical %d/%d%s%s\n",
                             (monotonicSeconds() - started) / 60, qPrintable(soundFont.label), qPrintable(c->label),
                             fastToolName(tool), qPrintable(fmt(r.wallSeconds, 2)), qPrintable(fmt(r.speed(), 1)),
                             qPrintable(fmt(r.peakRssMiB, 1)), r.identical, r.checked,
                             r.error.isEmpty() ? "" : " FAILED: ", qPrintable(r.error));
            }
        }
    }
    // Stays zero, and is printed as 0.00, if getloadavg fails. Only the first figure, the
    // one-minute average, is used.
    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    return writeFastReport(o.out, results)
           + QStringLiteral("\nLoad average when the fast rows ended: %1 (%2 CPUs); the fluidsynth command is %3.\n")
                 .arg(fmt(load[0], 2))
                 .arg(sysconf(_SC_NPROCESSORS_ONLN))
                 .arg(QStringLiteral("`fluidsynth -ni -q -F OUT.wav -r 44100 -T wav -O s16 SOUNDFONT FILE.mid`"));
}

} // namespace

// Runs the two single-purpose modes, or else the fast rows and then the real-time rows. Exit
// status: 0 when done, 1 for a UserError or a failed single mode, 2 for wrong arguments or an
// unknown server, 130 when interrupted.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Options o;
    const QStringList args = app.arguments();
    bool runsGiven = false;
    try {
        // The single-purpose modes are recognised only with exactly two values after them, and
        // before the option loop, which would answer them with the usage text.
        if (args.size() == 4 && args[1] == QLatin1String("--piece"))
            return writeFile(args[3], benchPiece(args[2].toDouble())) ? 0 : 1;
        if (args.size() == 4 && args[1] == QLatin1String("--compare"))
            return compareByHand(args[2], args[3]);
        // An option with a value moves i on past it. If the value is missing, the test on i + 1
        // fails and the argument ends in the usage message.
        for (int i = 1; i < args.size(); ++i) {
            if (args[i] == QLatin1String("--quick")) {
                o.quick = true;
            } else if (args[i] == QLatin1String("--fast-only")) {
                o.fastOnly = true;
            } else if (args[i] == QLatin1String("--runs") && i + 1 < args.size()) {
                // toInt() gives 0 for text that is no number, which becomes 1 run here, as do zero
                // and negative counts.
                o.runs = std::max(1, args[++i].toInt());
                runsGiven = true;
            } else if (args[i] == QLatin1String("--out") && i + 1 < args.size()) {
                o.out = args[++i];
            } else if (args[i] == QLatin1String("--servers") && i + 1 < args.size()) {
                o.servers = args[++i].split(QLatin1Char(','), Qt::SkipEmptyParts);
            } else {
                std::fprintf(stderr,
                             "usage: %s [--quick] [--fast-only] [--runs N] [--out DIR] [--servers pulseaudio,pipewire]\n"
                             "       %s --compare MIDI WAV\n"
                             "       %s --piece SECONDS MIDI\n",
                             argv[0], argv[0], argv[0]);
                return 2;
            }
        }
        // Applied after the loop, so --quick works the same wherever it stands among the
        // arguments. The numbers of batch entries stay as they are.
        if (o.quick) {
            if (!runsGiven)
                o.runs = 1;
            o.shortTake = 5;
            o.longTake = 30;
        }
        std::signal(SIGINT, [](int) { interrupted = 1; });
        std::signal(SIGTERM, [](int) { interrupted = 1; });

        const QString work = o.out + QStringLiteral("/work");
        // Creates the output folder along with work inside it; the later writes of results.md
        // depend on that.
        QDir().mkpath(work);
        const QString bin = QCoreApplication::applicationDirPath();

        // The date is taken when this is called, which is after the measurements, so a report
        // carries the time its rows ended.
        auto title = [&](const QString &what) {
            return QStringLiteral("%1, %2 (%3, %4 CPUs)%5")
                .arg(what, QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")),
                     QSysInfo::prettyProductName())
                .arg(sysconf(_SC_NPROCESSORS_ONLN))
                .arg(o.quick ? QStringLiteral(", quick") : QString());
        };
        // First, while nothing else of the benchmark runs: no sound server,
        // no busy loops.
        const QString fast = fastRows(o, work, bin);
        // 130 is the shell's convention for a program ended by SIGINT (128 + 2); it is returned
        // for SIGTERM too.
        if (interrupted) {
            std::fprintf(stderr, "interrupted\n");
            return 130;
        }
        if (o.fastOnly) {
            const QString md = QStringLiteral("# %1\n\n").arg(title(QStringLiteral("Fast conversion benchmark"))) + fast;
            writeFile(o.out + QStringLiteral("/results.md"), md.toUtf8());
            std::fputs(md.toUtf8().constData(), stdout);
            return 0;
        }

        // The MIDI files and their references.
        std::vector<BenchCase> cases;
        // Adds a case of one piece. The file that will be recorded and the reference come from the
        // same bytes, so any difference found later arose in the recording.
        auto single = [&](const QString &key, double seconds) {
            BenchCase c;
            c.key = key;
            c.label = QStringLiteral("take %1 s").arg(seconds);
            c.midiPaths << work + QStringLiteral("/%1.mid").arg(key);
            const QByteArray midi = benchPiece(seconds);
            writeFile(c.midiPaths[0], midi);
            c.references.push_back(renderOffline(midi));
            writeWavFile(work + QStringLiteral("/%1-reference.wav").arg(key), c.references[0]);
            cases.push_back(std::move(c));
        };
        single(QStringLiteral("short"), o.shortTake);
        single(QStringLiteral("long"), o.longTake);
        {
            BenchCase c;
            c.key = QStringLiteral("batch");
            c.label = QStringLiteral("batch %1 × 1 s").arg(o.batchEntries);
            // Paths and references are added in step: entry i of one belongs to entry i of the
            // other.
            for (int i = 0; i < o.batchEntries; ++i) {
                const QByteArray midi = shortPhrase(i);
                c.midiPaths << work + QStringLiteral("/phrase%1.mid").arg(i);
                writeFile(c.midiPaths.last(), midi);
                c.references.push_back(renderOffline(midi));
                writeWavFile(work + QStringLiteral("/phrase%1-reference.wav").arg(i), c.references.back());
            }
            cases.push_back(std::move(c));
        }
        for (const BenchCase &c : cases)
            std::fprintf(stderr, "reference %s: %.2f s rendered\n", qPrintable(c.label), c.seconds());

        ReportSettings report;
        report.out = o.out;
        report.runs = o.runs;
        report.shortTake = o.shortTake;
        report.longTake = o.longTake;
        // Taken after the references are rendered, so the minutes shown and the elapsed time in
        // the report cover the servers' rows only.
        const double started = monotonicSeconds();
        std::vector<Row> rows;
        BusyLoops busy;
        for (const QString &serverKey : o.servers) {
            const Server *server = nullptr;
            for (const Server &s : knownServers)
                if (s.key == serverKey)
                    server = &s;
            if (!server) {
                std::fprintf(stderr, "unknown server %s\n", qPrintable(serverKey));
                return 2;
            }
            // Belongs to this turn of the loop, so its destructor stops the server before the next
            // one sets the environment anew.
            PrivateServer running;
            QString why;
            if (!running.start(*server, &why)) {
                std::fprintf(stderr, "%s: not run: %s\n", qPrintable(server->label), qPrintable(why));
                // A server that does not start leaves a note in the report, and the benchmark goes
                // on with the next.
                report.notes << QStringLiteral("%1: not run: %2").arg(server->label, why);
                continue;
            }
            report.serverLabels << server->label;
            // The naive pipeline is the comparison, on the first server only.
            std::vector<Pipeline> pipelines = {Pipeline::Synthesizer, Pipeline::Device};
            // Empty until a server has completed a case, so if the first server fails to start,
            // the comparison moves to the next one. Decided once per server, it holds for both the
            // idle and the loaded rows.
            if (rows.empty())
                pipelines.push_back(Pipeline::Naive);
            for (bool loaded : {false, true}) {
                if (loaded)
                    busy.start();
                for (const BenchCase &c : cases) {
                    // One row for each pipeline, filled in turn: run 1 of every pipeline, then run
                    // 2, and so on. A slow change in the machine's state is thus spread over the
                    // pipelines and does not fall on one alone.
                    std::vector<Row> caseRows;
                    for (Pipeline p : pipelines)
                        caseRows.push_back(Row{server->key, server->label, c.key, c.label, p, loaded, {}});
                    for (int r = 0; r < o.runs && !interrupted; ++r) {
                        for (Row &row : caseRows) {
                            if (interrupted)
                                break;
                            // Has no run number in it, so all runs of a row are given the same
                            // base path.
                            const QString base = work + QStringLiteral("/%1-%2-%3-%4")
                                                            .arg(server->key, c.key, pipelineKey(row.pipeline), loadName(loaded));
                            Run run = runCase(row.pipeline, bin, c, base);
                            std::fprintf(stderr, "[%4.1f min] %s, %s, %s, %s, run %d: %s\n",
                                         (monotonicSeconds() - started) / 60, qPrintable(server->label),
                                         qPrintable(c.label), pipelineName(row.pipeline), qPrintable(loadName(loaded)),
                                         r + 1, qPrintable(describe(run)));
                            row.runs.push_back(std::move(run));
                            usleep(300 * 1000);     // let the server settle between takes
                        }
                    }
                    for (Row &row : caseRows)
                        rows.push_back(std::move(row));
                }
                // Comes before the check for an interruption, so the busy loops end then too. It
                // is also reached after the idle pass, where start() was not called, so BusyLoops
                // has to accept that.
                busy.stop();
                if (interrupted)
                    break;
            }
            if (interrupted)
                break;
        }
        // Leaves before writeReport, so rows from an incomplete benchmark are not reported.
        if (interrupted) {
            std::fprintf(stderr, "interrupted\n");
            return 130;
        }

        report.title = title(QStringLiteral("Real-time take benchmark"));
        report.elapsedSeconds = monotonicSeconds() - started;
        writeReport(report, rows);
        const QString results = o.out + QStringLiteral("/results.md");
        // writeFile replaces the whole file, so the report just written is read back first and
        // written again with the fast tables after it. This must stay after writeReport.
        writeFile(results, (readText(results) + QStringLiteral("\n") + fast).toUtf8());
        std::fputs(readText(o.out + QStringLiteral("/results.md")).toUtf8().constData(), stdout);
    } catch (const UserError &error) {
        // By the time this runs, leaving the try block has destroyed the PrivateServer and the
        // BusyLoops, so the server's stop script has already been called.
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
