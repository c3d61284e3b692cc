#include "cli/ConversionRun.h"

#include "core/FileNames.h"
#include "core/UserError.h"
#include "midi/MidiFile.h"
#include "midi/Music.h"
#include "midi/MusicRange.h"
#include "cli/ClipPlan.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <algorithm>
#include <utility>

namespace sorvane {

ConversionRun::ConversionRun(QList<Conversion> plan, TakeFactory takes, const ConvertOptions &options,
                             QObject *parent)
    : QObject(parent), plan_(std::move(plan)), sound_(options.sound), force_(options.force),
      skipExisting_(options.skipExisting),
      strict_(options.strict), reportPath_(options.reportFile), polyphony_(options.sound.polyphony),
      parts_(options.sound.parts), outputsThere_(options.sound, options.origin),
      scheduler_(std::move(takes))
{
    scheduler_.setOrigin(options.origin);
    scheduler_.setPace(options.pace);
    scheduler_.setSoundSettings(options.sound);
    scheduler_.setParallelConversions(options.jobs);
    scheduler_.setAfterFailure(AfterFailure::GoOn);
    connect(&scheduler_, &TakeScheduler::takeEnded, this,
            [this](int, const QByteArray &input, const QByteArray &output, const TakeResult &result) {
                takeEnded(input, output, result);
            });
    connect(&scheduler_, &TakeScheduler::notice, this, &ConversionRun::notice);
    connect(&scheduler_, &TakeScheduler::workEnded, this, [this] {
        if (!stopped_)
            emit finished();
    });
}

// Inputs already made are skipped before anything begins: a stat each (with
// stems, a look in the folder, read once, and at the MIDI file of what is
// there), and the progress counts them done at once.
void ConversionRun::start()
{
    toMake_.clear();
    if (sound_.span.clipSeconds > 0)
        planClipsOf(std::exchange(plan_, {}));
    // A file there that the report says is not made (a partial take kept
    // under its name, a file --strict failed) is made again.
    const QSet<QByteArray> unfinished =
        skipExisting_ && !reportPath_.isEmpty() ? unfinishedOutputs(reportPath_) : QSet<QByteArray>();
    for (int index = 0; index < plan_.size(); ++index) {
        const Conversion &conversion = plan_[index];
        QList<QByteArray> made = skipExisting_ ? outputsThere_.madeOf(conversion.input, conversion.output, conversion.span)
                                               : QList<QByteArray>();
        QList<QByteArray> notDone;
        for (const QByteArray &output : made)
            if (unfinished.contains(output))
                notDone << output;
        if (!notDone.isEmpty()) {
            for (const QByteArray &output : made)
                replaceable_.insert(output);
            emit notice(QCoreApplication::translate("ConversionRun", "%1 はレポート %2 で完成していないとされているため、作り直します")
                            .arg(displayPath(notDone.first()), displayPath(reportPath_)));
            made.clear();
        }
        if (!made.isEmpty()) {
            for (const QByteArray &output : made)
                claimedOutputs_.insert(output);
            skipped_ += 1;
            ReportEntry entry;
            entry.input = conversion.input;
            entry.outputs = made;
            entry.result.outcome = TakeOutcome::Skipped;
            writeReport(entry);
            emit entryEnded(entry);
        } else {
            toMake_.append(index);
        }
    }
    scheduler_.start(TakeJobs{[this] { return int(toMake_.size()); },
                              [this](int index) { return jobAt(toMake_[index]); }});
}

// The music of each input is read once, here, for the number of its clips
// and for each clip's take. An input that cannot be read stays one entry,
// which fails as it begins, saying why.
void ConversionRun::planClipsOf(const QList<Conversion> &plan)
{
    for (const Conversion &conversion : plan) {
        std::shared_ptr<const Music> music;
        try {
            music = std::make_shared<const Music>(openInput(conversion.input, sound_.sampleRate));
        } catch (const UserError &) {
            plan_.append(conversion);
            continue;
        }
        MusicSpan whole;
        whole.tempoPercent = sound_.span.tempoPercent;
        const double seconds = double(playedLengthFrames(*music->sequence, whole)) / music->sequence->sampleRate;
        QList<QByteArray> clips;
        for (const MusicSpan &clip : planClips(sound_.span, seconds)) {
            clips << clipPath(conversion.output, clip, seconds);
            plan_.append({conversion.input, clips.last(), clip, music});
        }
        emit outputsPlanned(clips);
        if (sound_.span.fromSeconds >= seconds)
            plan_.append(conversion);   // refused as it begins: --from past the end
    }
}

Music ConversionRun::openInput(const QByteArray &input, int sampleRate) const
{
    return pipedInput_ && input == pipedInput_->path() ? pipedInput_->open(sampleRate) : openMusic(input, sampleRate);
}

// Under --strict a warning fails the file (it stays).
ReportEntry ConversionRun::entryOf(const QByteArray &input, const QByteArray &output, const TakeResult &result) const
{
    ReportEntry entry;
    entry.input = input;
    entry.result = result;
    entry.parts = parts_;
    // The files saved (the mix and the stems, or the partial ones), the
    // main one first; with the stems only, the mix named is not there.
    entry.outputs = result.saved.isEmpty() ? QList<QByteArray>{output} : result.saved;
    if (result.made() && strict_ && !result.warnings.isEmpty()) {
        entry.result.outcome = TakeOutcome::Failed;
        entry.result.message = QCoreApplication::translate("ConversionRun", "%1 は警告があるため失敗とします (--strict)")
                                   .arg(displayPath(entry.outputs.first()));
    }
    return entry;
}

QByteArray ConversionRun::lineOf(ReportEntry entry) const
{
    if (reportNames_)
        reportNames_(entry);
    return reportLine(entry);
}

void ConversionRun::writeLine(const QByteArray &line)
{
    if (!report_)
        return;
    const QString problem = report_->appendLine(line);
    if (problem.isEmpty())
        return;
    std::lock_guard<std::mutex> lock(reportedMutex_);
    if (std::exchange(reportBroken_, true))
        return;
    QMetaObject::invokeMethod(this, [this, problem] { emit reportFailed(problem); }, Qt::QueuedConnection);
}

// Every warning of the file goes to the standard error, after its line of
// the report; then its failure, if any.
void ConversionRun::takeEnded(const QByteArray &input, const QByteArray &output, const TakeResult &result)
{
    const ReportEntry entry = entryOf(input, output, result);
    bool reported;
    {
        std::lock_guard<std::mutex> lock(reportedMutex_);
        reported = reported_.remove(output);
    }
    if (!reported)
        writeReport(entry);
    for (const TakeWarning &warning : entry.result.warnings)
        emit notice(warning.message);
    for (const QString &said : entry.result.notices)
        emit notice(said);
    if (!entry.result.made())
        fail(entry.result.message);
    emit entryEnded(entry);
}

void ConversionRun::stop()
{
    stopped_ = true;
    if (const QString problem = scheduler_.stop(); !problem.isEmpty())
        fail(problem);
    emit finished();
}

// The file of the plan at index; its take claims the names it writes.
TakeJob ConversionRun::jobAt(int index)
{
    const Conversion conversion = plan_[index];
    return TakeJob{conversion.input, conversion.output,
                   [this, input = conversion.input, music = conversion.music](int sampleRate) {
                       return music ? *music : openInput(input, sampleRate);
                   },
                   [this](const QList<QByteArray> &targets) { claim(targets); },
                   report_ ? ResultReport{[this, conversion](const TakeResult &result) {
                                              return lineOf(entryOf(conversion.input, conversion.output, result));
                                          },
                                          [this, output = conversion.output](const QByteArray &line) {
                                              // The take's own thread, its files just named.
                                              writeLine(line);
                                              std::lock_guard<std::mutex> lock(reportedMutex_);
                                              reported_.insert(output);
                                          }}
                           : ResultReport{},
                   conversion.span};
}

// The files of one take (the mix, the stems), checked as it starts: no name
// taken by another input of the run, nor by a file already there unless -f.
// Claimed all or none, so that an input refused for another's name leaves
// its own free.
void ConversionRun::claim(const QList<QByteArray> &targets)
{
    for (const QByteArray &target : targets)
        if (claimedOutputs_.contains(target))
            throw UserError(
                QCoreApplication::translate("ConversionRun", "%1 は、ほかの MIDI ファイルから作るファイルと同じ名前のため作りません")
                    .arg(displayPath(target)));
    for (const QByteArray &target : targets)
        claimedOutputs_.insert(target);
    if (force_)
        return;
    for (const QByteArray &target : targets)
        if (pathExists(target) && !replaceable_.contains(target))
            throw UserError(
                QCoreApplication::translate("ConversionRun", "%1 は既にあるため置き換えません (置き換えるには -f を指定してください)")
                    .arg(displayPath(target)));
}

void ConversionRun::fail(const QString &message)
{
    failed_ += 1;
    emit failure(message);
}

ConversionRun::Status ConversionRun::status() const
{
    const TakeScheduler::Status scheduled = scheduler_.status();
    Status status;
    status.total = int(plan_.size());
    status.done = scheduled.made + scheduled.failed + skipped_;
    status.current = scheduled.current;
    if (status.total > 0)
        status.fraction = std::min(1.0, (status.done + scheduled.takesDone) / status.total);
    status.secondsLeft = scheduled.secondsLeft;
    return status;
}

} // namespace sorvane
