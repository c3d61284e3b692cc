#include "cli/ConversionRun.h"

#include "core/UserError.h"
#include "midi/MidiFile.h"
#include "midi/Music.h"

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
    : QObject(parent), plan_(std::move(plan)), takes_(std::move(takes)), force_(options.force),
      jobs_(options.jobs), source_(options.source), sound_(options.sound)
{
}

ConversionRun::~ConversionRun()
{
    running_.stopAll();
}

void ConversionRun::start()
{
    running_.beginWork();
    beginNext();
}

void ConversionRun::stop()
{
    stopped_ = true;
    if (const QString problem = running_.stopAll(); !problem.isEmpty())
        fail(problem);
    emit finished();
}

// Begins files in the plan's order while there is room; when nothing runs
// any more and nothing is left, the run is over.
void ConversionRun::beginNext()
{
    while (!stopped_ && running_.count() < maxRunning() && next_ < plan_.size())
        beginConversion(next_++);
    if (!stopped_ && running_.empty() && next_ >= plan_.size())
        emit finished();
}

void ConversionRun::beginConversion(int index)
{
    const Conversion &conversion = plan_[index];
    if (claimedOutputs_.contains(conversion.output)) {
        fail(QStringLiteral("%1 は、ほかの MIDI ファイルから作るファイルと同じ名前のため作りません")
                 .arg(displayPath(conversion.output)));
        return;
    }
    claimedOutputs_.insert(conversion.output);
    if (!force_ && exists(conversion.output)) {
        fail(QStringLiteral("%1 は既にあるため置き換えません (置き換えるには -f を指定してください)")
                 .arg(displayPath(conversion.output)));
        return;
    }
    try {
        const Music music = openMusic(conversion.input, sound_.sampleRate);
        std::unique_ptr<Take> take = takes_(TakeRequest{music, conversion.output, source_, sound_});
        Take *raw = take.get();
        connect(raw, &Take::finished, this,
                [this, raw](bool complete, const QString &message) { takeFinished(raw, complete, message); });
        connect(raw, &Take::notice, this, &ConversionRun::notice);
        take->start();
        if (!music.notice.isEmpty())
            emit notice(music.notice);
        running_.add(std::move(take), index, music.sequence->lengthFrames());
    } catch (const UserError &error) {
        fail(error.message());
    }
}

void ConversionRun::takeFinished(Take *take, bool complete, const QString &message)
{
    if (running_.finish(take) < 0)
        return;
    if (complete)
        made_ += 1;
    else
        fail(message);
    beginNext();
}

void ConversionRun::fail(const QString &message)
{
    failed_ += 1;
    emit failure(message);
}

int ConversionRun::maxRunning() const
{
    return TakesUnderWay::maxAtOnce(source_, jobs_);
}

ConversionRun::Status ConversionRun::status() const
{
    Status status;
    status.total = int(plan_.size());
    status.done = made_ + failed_;
    if (running_.firstEntry() >= 0)
        status.current = plan_[running_.firstEntry()].input;
    const TakesUnderWay::Estimate estimate = running_.estimate(std::max(int(plan_.size()) - next_, 0));
    if (status.total > 0)
        status.fraction = std::min(1.0, (status.done + estimate.takesDone) / status.total);
    status.secondsLeft = estimate.secondsLeft;
    return status;
}
