#include "cli/CollectionReport.h"
#include "cli/CommandLine.h"
#include "cli/Console.h"
#include "cli/ConversionPlan.h"
#include "cli/ConversionRun.h"
#include "cli/JobLimit.h"
#include "cli/MessageLanguage.h"
#include "cli/ShownText.h"
#include "cli/StandardStreams.h"
#include "cli/StartupCleanup.h"
#include "core/TerminationSignals.h"
#include "core/UserError.h"
#include "recording/TakeScheduler.h"
#include "synth/SoundFonts.h"
#include "synth/Synthesizer.h"
#include "take/Takes.h"

#include <QCoreApplication>
#include <QDir>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

using namespace sorvane;

namespace {

enum ExitStatus { AllMade = 0, SomeNotMade = 1, WrongCommandLine = 2 };

void print(FILE *stream, const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
}

// -o DIR/ may name a folder still to make, as it names where the files go.
void makeFolderTarget(const ConvertOptions &options)
{
    if (!options.listFile.isEmpty() || options.output.isEmpty() || !isFolderTarget(options.output))
        return;
    if (!QDir().mkpath(QFile::decodeName(options.output)))
        throw UserError(QCoreApplication::translate("CommandLineMain", "フォルダー %1 を作れません (%2)")
                            .arg(displayPath(options.output), QString::fromLocal8Bit(std::strerror(errno))));
}

QList<QByteArray> soundFontsOf(const ConvertOptions &options)
{
    return options.sound.soundFonts.isEmpty() ? QList<QByteArray>{Synthesizer::defaultSoundFont()}
                                              : options.sound.soundFonts;
}

// Holds -j to what the machine can hold, and says so when it is less.
void limitJobs(ConvertOptions &options, Console &console)
{
    if (options.pace != Pace::Fast)
        return;
    const JobLimit limit = JobLimit::ofThisMachine();
    if (TakeScheduler::maxAtOnce(options.pace, options.jobs) <= limit.most)
        return;
    const QString capped = QCoreApplication::translate("CommandLineMain", "同時に %n 個まで変換します (%1まで)", nullptr, limit.most)
                               .arg(limit.why);
    console.message(options.jobs > 0 ? QCoreApplication::translate("CommandLineMain", "-j %1 は多すぎるため、").arg(options.jobs) + capped : capped);
    options.jobs = limit.most;
}

// What a run sets up before its first take: the report, the files that
// stand in for "-" and "-o -", the plan.
struct Preparation
{
    std::unique_ptr<ReportFile> report;
    std::unique_ptr<PipedInput> pipedInput;
    std::unique_ptr<PipedOutput> pipedOutput;
    QList<Conversion> plan;
};

// Throws UserError when the run cannot begin at all.
Preparation prepare(ConvertOptions &options, Console &console)
{
    Preparation prepared;
    if (!options.reportFile.isEmpty())
        prepared.report = std::make_unique<ReportFile>(options.reportFile);
    if (const qsizetype dash = options.inputs.indexOf(QByteArray("-")); dash >= 0) {
        prepared.pipedInput = std::make_unique<PipedInput>();
        options.inputs[dash] = prepared.pipedInput->path();
        console.addStandIn(prepared.pipedInput->path(), PipedInput::shownName());
    }
    if (namesStandardStream(options.output)) {
        prepared.pipedOutput = std::make_unique<PipedOutput>(options.sound.fileFormat);
        options.output = prepared.pipedOutput->path();
        console.addStandIn(prepared.pipedOutput->path(), PipedOutput::shownName());
    }
    for (const QByteArray &soundFont : soundFontsOf(options))
        checkSoundFont(soundFont);
    makeFolderTarget(options);
    prepared.plan = planConversions(options);
    return prepared;
}

// A stream's stand-in file, as the report names it and as its messages
// say it.
struct StreamName
{
    QByteArray path;        // empty: no such stream in this run
    QString pathText;       // the path as a message holds it
    QString shown;
};

StreamName streamName(const QByteArray &path, const QString &shown)
{
    return {path, path.isEmpty() ? QString() : displayPath(path), shown};
}

// The report names the streams as the command line did, "-", and its
// messages say them as the terminal does.
ConversionRun::ReportNames namesAsGiven(const Preparation &prepared)
{
    const StreamName input = streamName(prepared.pipedInput ? prepared.pipedInput->path() : QByteArray(),
                                        PipedInput::shownName());
    const StreamName output = streamName(prepared.pipedOutput ? prepared.pipedOutput->path() : QByteArray(),
                                         PipedOutput::shownName());
    // From the takes' threads: the names are only read here.
    return [input, output](ReportEntry &entry) {
        if (!input.path.isEmpty() && entry.input == input.path)
            entry.input = "-";
        if (!output.path.isEmpty())
            std::replace(entry.outputs.begin(), entry.outputs.end(), output.path, QByteArray("-"));
        for (const StreamName &stream : {input, output}) {
            if (stream.path.isEmpty())
                continue;
            entry.result.message.replace(stream.pathText, stream.shown);
            for (TakeWarning &warning : entry.result.warnings)
                warning.message.replace(stream.pathText, stream.shown);
            for (QString &said : entry.result.notices)
                said.replace(stream.pathText, stream.shown);
        }
    };
}

// How the run ended, as the exit status reads it.
struct RunEnd
{
    int signalReceived = 0;
    bool reportFailed = false;
};

// Makes the plan's files on the event loop, saying on the console what
// becomes of them; returns once all are made or a signal stopped the run.
RunEnd runPlan(ConversionRun &run, TerminationSignals &termination, Console &console)
{
    RunEnd end;
    QObject::connect(&run, &ConversionRun::failure, &run, [&console](const QString &text) { console.error(text); });
    QObject::connect(&run, &ConversionRun::notice, &run, [&console](const QString &text) { console.message(text); });
    QObject::connect(&run, &ConversionRun::outputsPlanned, &run,
                     [&console](const QList<QByteArray> &outputs) { console.addNames(outputs); });
    // Said once; the files are still made, but the run is not all well.
    QObject::connect(&run, &ConversionRun::reportFailed, &run, [&](const QString &problem) {
        end.reportFailed = true;
        console.error(problem);
    });
    QObject::connect(&termination, &TerminationSignals::received, &run, [&](int number) {
        if (end.signalReceived == 0) {
            end.signalReceived = number;
            run.stop();
            console.message(QCoreApplication::translate("CommandLineMain", "中止しました"));
        }
    });
    QTimer progressClock;
    progressClock.setInterval(250);
    QObject::connect(&progressClock, &QTimer::timeout, &run, [&] { console.progress(run.status()); });
    QObject::connect(&run, &ConversionRun::finished, &run, [&] {
        progressClock.stop();
        if (!end.signalReceived)
            console.progress(run.status());
        console.finish();
        QCoreApplication::exit(0);
    }, Qt::QueuedConnection);
    progressClock.start();
    console.progress(run.status());
    run.start();
    QCoreApplication::exec();
    return end;
}

// Makes every file of the plan, and returns the exit status: on SIGTERM,
// SIGINT or SIGHUP 128 + its number, as shells report a program it ended.
int convert(ConvertOptions options)
{
    Console console(!options.quiet);
    console.addNames({options.output, options.listFile});
    console.addNames(soundFontsOf(options));
    // Before this run makes anything of its own; what it says is about
    // files, so --quiet does not silence it.
    cleanUpAfterKilledRuns(console);
    Preparation prepared;
    try {
        prepared = prepare(options, console);
    } catch (const UserError &error) {
        console.error(error.message());
        return SomeNotMade;
    }
    for (const Conversion &conversion : prepared.plan)
        console.addNames({conversion.input, conversion.output});
    if (prepared.plan.isEmpty()) {
        // Nothing failed, but a list that names nothing is most likely not
        // the list meant.
        console.message(QCoreApplication::translate("CommandLineMain", "録音リスト %1 は空です: 作るファイルはありません").arg(displayPath(options.listFile)));
        return AllMade;
    }
    limitJobs(options, console);
    TerminationSignals termination;
    ConversionRun run(prepared.plan, standardTakes(), options);
    run.setPipedInput(prepared.pipedInput.get());
    if (prepared.report)
        run.setReport(prepared.report.get(), namesAsGiven(prepared));
    const RunEnd end = runPlan(run, termination, console);
    if (end.signalReceived)
        return 128 + end.signalReceived;
    // A file made is sent even when --strict failed it; nothing else ever
    // goes to the standard output.
    bool sendFailed = false;
    const PipedOutput *piped = prepared.pipedOutput.get();
    if (piped && QFile::exists(QFile::decodeName(piped->path()))) {
        if (const QString problem = piped->sendToStandardOutput(); !problem.isEmpty()) {
            console.error(problem);
            sendFailed = true;
        }
    }
    return run.failedCount() > 0 || end.reportFailed || sendFailed ? SomeNotMade : AllMade;
}

} // namespace

int main(int argc, char *argv[])
{
    // A reader that goes away (sorvane-convert … 2>&1 | head -1) must not end
    // the run half way, leaving a take's temporary behind: writes to it fail
    // with EPIPE instead, and the Console stops writing there.
    std::signal(SIGPIPE, SIG_IGN);
    // The arguments as the file system's bytes, before Qt sees them.
    QList<QByteArray> arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QByteArray(argv[i]);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("sorvane-convert"));
    QCoreApplication::setApplicationVersion(QStringLiteral(SORVANE_VERSION));
    installMessageLanguage(app);

    const ParsedCommandLine parsed = parseCommandLine(arguments);
    if (const auto *error = std::get_if<UsageError>(&parsed)) {
        ShownText shown;
        shown.addNames(arguments);
        print(stderr, QStringLiteral("sorvane-convert: %1\n").arg(shown(error->reason)) + usageText());
        return WrongCommandLine;
    }
    if (const auto *info = std::get_if<InfoRequest>(&parsed)) {
        print(stdout, *info == InfoRequest::Help ? helpText() : versionText());
        // Read in part (--help | head -1) is read; a disk full is a failure.
        return std::fflush(stdout) == 0 || errno == EPIPE ? AllMade : SomeNotMade;
    }
    return convert(std::get<ConvertOptions>(parsed));
}
