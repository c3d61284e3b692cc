#include "cli/ConversionRun.h"

#include "core/UserError.h"
#include "midi/MidiFile.h"
#include "midi/Music.h"

#include <QCoreApplication>
#include <algorithm>
#include <sys/stat.h>

namespace {

// lstat: a link to nowhere is a file the user has too.
bool exists(const QByteArray &path)
{
    struct stat status;
    return ::lstat(path.constData(), &status) == 0;
}

} // namespace

ConversionRun::ConversionRun(QList<Conversion> plan, TakeFactory takes, const ConvertOptions &options,
                             QObject *parent)
    : QObject(parent), plan_(std::move(plan)), force_(options.force),
      skipExisting_(options.skipExisting),
      strict_(options.strict), polyphony_(options.sound.polyphony), outputsThere_(options.sound, options.origin),
      scheduler_(measured_.wrap(std::move(takes)))
{
    scheduler_.setOrigin(options.origin);
    scheduler_.setPace(options.pace);
    scheduler_.setSoundSettings(options.sound);
    scheduler_.setParallelConversions(options.jobs);
    scheduler_.setAfterFailure(AfterFailure::GoOn);
    connect(&scheduler_, &TakeScheduler::takeEnded, this,
            [this](int, const QByteArray &input, const QByteArray &output, bool complete, const QString &message) {
                takeEnded(input, output, complete, message);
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
    for (int index = 0; index < plan_.size(); ++index) {
        const Conversion &conversion = plan_[index];
        const QList<QByteArray> made = skipExisting_ ? outputsThere_.madeOf(conversion.input, conversion.output)
                                                     : QList<QByteArray>();
        if (!made.isEmpty()) {
            for (const QByteArray &output : made)
                claimedOutputs_.insert(output);
            skipped_ += 1;
            ReportEntry entry;
            entry.input = conversion.input;
            entry.outputs = made;
            entry.status = EntryStatus::Skipped;
            emit entryEnded(entry);
        } else {
            toMake_.append(index);
        }
    }
    scheduler_.start(TakeJobs{[this] { return int(toMake_.size()); },
                              [this](int index) { return jobAt(toMake_[index]); }});
}

// The warnings that no take or music notice has said yet go to the
// standard error; under --strict any warning fails the file (it stays).
void ConversionRun::takeEnded(const QByteArray &input, const QByteArray &output, bool complete,
                              const QString &message)
{
    ReportEntry entry;
    entry.input = input;
    entry.outputs = {output};
    entry.status = complete ? EntryStatus::Made : EntryStatus::Failed;
    entry.error = complete ? QString() : message;
    if (const std::optional<MeasuredTakes::Ended> take = measured_.take(output)) {
        // The files saved (the mix and the stems, or the partial ones), the
        // main one first: with the stems only, the mix named is not there.
        if (!take->saved.isEmpty())
            entry.outputs = take->saved;
        entry.music = musicFacts(take->music);
        entry.measures = take->measures;
        entry.missingPresets = take->measures.missingPresets;
        if (complete)
            entry.warnings = takeWarnings(take->music, entry.outputs.first(), entry.measures, polyphony_);
    }
    for (const TakeWarning &warning : entry.warnings)
        if (warning.kind == TakeWarningKind::Silent || warning.kind == TakeWarningKind::Clipped)
            emit notice(warning.message);
    if (complete && strict_ && !entry.warnings.isEmpty()) {
        entry.status = EntryStatus::Failed;
        entry.error = QCoreApplication::translate("ConversionRun", "%1 は警告があるため失敗とします (--strict)").arg(displayPath(entry.outputs.first()));
    }
    if (entry.status == EntryStatus::Failed)
        fail(entry.error);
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
                   [input = conversion.input](int sampleRate) { return openMusic(input, sampleRate); },
                   [this](const QList<QByteArray> &targets) { claim(targets); }};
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
        if (exists(target))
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
