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
    const QString capped = QCoreApplication::translate("CommandLineMain", "同時に %1 個まで変換します (%2まで)").arg(limit.most).arg(limit.why);
    console.message(options.jobs > 0 ? QCoreApplication::translate("CommandLineMain", "-j %1 は多すぎるため、").arg(options.jobs) + capped : capped);
    options.jobs = limit.most;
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
    QList<Conversion> plan;
    std::unique_ptr<ReportFile> report;
    std::unique_ptr<PipedInput> pipedInput;
    std::unique_ptr<PipedOutput> pipedOutput;
    try {
        if (!options.reportFile.isEmpty())
            report = std::make_unique<ReportFile>(options.reportFile);
        if (const qsizetype dash = options.inputs.indexOf(QByteArray("-")); dash >= 0) {
            pipedInput = std::make_unique<PipedInput>();
            options.inputs[dash] = pipedInput->path();
        }
        if (namesStandardStream(options.output)) {
            pipedOutput = std::make_unique<PipedOutput>(options.sound.fileFormat);
            options.output = pipedOutput->path();
        }
        for (const QByteArray &soundFont : soundFontsOf(options))
            checkSoundFont(soundFont);
        makeFolderTarget(options);
        plan = planConversions(options);
    } catch (const UserError &error) {
        console.message(error.message());
        return SomeNotMade;
    }
    for (const Conversion &conversion : plan)
        console.addNames({conversion.input, conversion.output});
    if (plan.isEmpty()) {
        // Nothing failed, but a list that names nothing is most likely not
        // the list meant.
        console.message(QCoreApplication::translate("CommandLineMain", "録音リスト %1 は空です: 作るファイルはありません").arg(displayPath(options.listFile)));
        return AllMade;
    }
    limitJobs(options, console);
    TerminationSignals termination;
    ConversionRun run(plan, standardTakes(), options);
    int signalReceived = 0;
    QObject::connect(&run, &ConversionRun::failure, &run, [&console](const QString &text) { console.message(text); });
    QObject::connect(&run, &ConversionRun::notice, &run, [&console](const QString &text) { console.message(text); });
    bool reportFailed = false;
    if (report) {
        // From the takes' threads: the streams' names are only read here.
        run.setReport(report.get(), [input = pipedInput ? pipedInput->path() : QByteArray(),
                                     output = pipedOutput ? pipedOutput->path() : QByteArray()](ReportEntry &entry) {
            // The report names the streams as the command line did.
            if (!input.isEmpty() && entry.input == input)
                entry.input = "-";
            if (!output.isEmpty())
                std::replace(entry.outputs.begin(), entry.outputs.end(), output, QByteArray("-"));
        });
    }
    // Said once; the files are still made, but the run is not all well.
    QObject::connect(&run, &ConversionRun::reportFailed, &run, [&](const QString &problem) {
        reportFailed = true;
        console.message(problem);
    });
    QObject::connect(&termination, &TerminationSignals::received, &run, [&run, &console, &signalReceived](int number) {
        if (signalReceived == 0) {
            signalReceived = number;
            run.stop();
            console.message(QCoreApplication::translate("CommandLineMain", "中止しました"));
        }
    });
    QTimer progressClock;
    progressClock.setInterval(250);
    QObject::connect(&progressClock, &QTimer::timeout, &run, [&] { console.progress(run.status()); });
    QObject::connect(&run, &ConversionRun::finished, &run, [&] {
        progressClock.stop();
        if (!signalReceived)
            console.progress(run.status());
        console.finish();
        QCoreApplication::exit(0);
    }, Qt::QueuedConnection);
    progressClock.start();
    console.progress(run.status());
    run.start();
    QCoreApplication::exec();
    if (signalReceived)
        return 128 + signalReceived;
    // A file made is sent even when --strict failed it; nothing else ever
    // goes to the standard output.
    bool sendFailed = false;
    if (pipedOutput && QFile::exists(QFile::decodeName(pipedOutput->path()))) {
        if (const QString problem = pipedOutput->sendToStandardOutput(); !problem.isEmpty()) {
            console.message(problem);
            sendFailed = true;
        }
    }
    return run.failedCount() > 0 || reportFailed || sendFailed ? SomeNotMade : AllMade;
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
