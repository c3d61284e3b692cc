#pragma once

#include "cli/CollectionReport.h"
#include "cli/ConversionPlan.h"
#include "cli/OutputsThere.h"
#include "cli/StandardStreams.h"
#include "recording/TakeScheduler.h"
#include "take/Take.h"

#include <QObject>
#include <QSet>
#include <functional>
#include <mutex>

namespace sorvane {

// Makes the files of a plan through the TakeScheduler: up to `jobs` takes at
// once (real-time takes one at a time), begun in the plan's order. Unlike
// the window's batch, a file that cannot be made is reported and the others
// are made all the same. With --skip-existing an input whose files are all
// there is done (see OutputsThere). Each input's end is one ReportEntry, its
// take's result with the run's verdict: written to the report the moment
// the take has named its files (from the take's own thread), then said
// through entryEnded(), failure() and notice(). Lives on the event loop's
// thread.
class ConversionRun : public QObject
{
    Q_OBJECT

public:
    ConversionRun(QList<Conversion> plan, TakeFactory takes, const ConvertOptions &options,
                  QObject *parent = nullptr);

    // The report each input's entry goes to as soon as it is known, from
    // any thread, and how it names the files (the streams as the command
    // line names them). Set before start(); the report outlives the run.
    using ReportNames = std::function<void(ReportEntry &entry)>;
    void setReport(const ReportFile *report, ReportNames names)
    {
        report_ = report;
        reportNames_ = std::move(names);
    }

    // The input that "-" stands for, read from the copy (see PipedInput).
    // Set before start(); it outlives the run.
    void setPipedInput(const PipedInput *input) { pipedInput_ = input; }

    void start();
    // Stops every take (what each keeps: Take::stopAndSave(), lib/take/Take.h).
    // Files not begun are not made; finished() follows.
    void stop();

    struct Status
    {
        int done = 0;               // made or failed
        int total = 0;
        QByteArray current;         // the earliest file under way; empty when none
        double fraction = 0;        // of the whole work, 0 to 1
        int secondsLeft = -1;       // -1 while unknown
    };
    Status status() const;
    int failedCount() const { return failed_; }

signals:
    // A file that could not be made: the message for the user, naming it.
    void failure(const QString &message);
    // Something to know that is not a failure.
    void notice(const QString &text);
    // Files the run will make beyond those of the plan it was given (the
    // clips of an input), before any message names them.
    void outputsPlanned(const QList<QByteArray> &outputs);
    // An input is over: made, skipped or failed (failure() has said why).
    void entryEnded(const ReportEntry &entry);
    // The report could not be written: said once.
    void reportFailed(const QString &message);
    // Every file is made or has failed, or the run was stopped.
    void finished();

private:
    TakeJob jobAt(int index);
    void claim(const QList<QByteArray> &targets);
    void fail(const QString &message);
    void takeEnded(const QByteArray &input, const QByteArray &output, const TakeResult &result);
    // The entry of an input whose take ended so: any thread may ask.
    ReportEntry entryOf(const QByteArray &input, const QByteArray &output, const TakeResult &result) const;
    void writeReport(const ReportEntry &entry) { writeLine(lineOf(entry)); }
    QByteArray lineOf(ReportEntry entry) const;
    void writeLine(const QByteArray &line);

    // Each input with --clips becomes its clips as the run starts.
    void planClipsOf(const QList<Conversion> &plan);
    Music openInput(const QByteArray &input, int sampleRate) const;

    QList<Conversion> plan_;
    const SoundSettings sound_;
    const bool force_;
    const bool skipExisting_;
    const bool strict_;
    const QByteArray reportPath_;
    const int polyphony_;
    const PieceParts parts_;        // as the report states them
    OutputsThere outputsThere_;         // --skip-existing's look at the folders
    const ReportFile *report_ = nullptr;
    const PipedInput *pipedInput_ = nullptr;
    ReportNames reportNames_;
    // Entries written by their takes' threads (by output), for the event
    // loop's end of the same entry not to write them again.
    std::mutex reportedMutex_;
    QSet<QByteArray> reported_;
    bool reportBroken_ = false;         // guarded by reportedMutex_
    TakeScheduler scheduler_;
    // Each file once per run (mixes and stems): two inputs with one name
    // would replace each other.
    QSet<QByteArray> claimedOutputs_;
    // Files there that the report names as not made: replaced without -f.
    QSet<QByteArray> replaceable_;
    int failed_ = 0;
    bool stopped_ = false;
    QList<int> toMake_;                 // indices into plan_ not skipped
    int skipped_ = 0;
};

} // namespace sorvane
