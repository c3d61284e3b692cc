#include "cli/ConversionRun.h"

#include "core/UserError.h"
#include "midi/MidiFile.h"
#include "midi/Music.h"

#include <QThread>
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
    for (RunningTake &running : running_)
        running.take->stopAndSave();
}

void ConversionRun::start()
{
    clock_.start();
    beginNext();
}

void ConversionRun::stop()
{
    stopped_ = true;
    for (RunningTake &running : running_) {
        running.take->stopAndSave();
        if (const QString problem = running.take->stopFailure(); !problem.isEmpty())
            fail(problem);
    }
    running_.clear();
    emit finished();
}

// Begins files in the plan's order while there is room; when nothing runs
// any more and nothing is left, the run is over.
void ConversionRun::beginNext()
{
    while (!stopped_ && int(running_.size()) < maxRunning() && next_ < plan_.size())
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
        const Music music = openMusic(conversion.input);
        std::unique_ptr<Take> take = takes_(TakeRequest{music, conversion.output, source_, sound_});
        Take *raw = take.get();
        connect(raw, &Take::finished, this,
                [this, raw](bool complete, const QString &message) { takeFinished(raw, complete, message); });
        connect(raw, &Take::notice, this, &ConversionRun::notice);
        take->start();
        if (!music.notice.isEmpty())
            emit notice(music.notice);
        const int64_t length = music.sequence->lengthFrames();
        running_.push_back({std::move(take), index, length});
        lengthsBegun_ += length;
        begun_ += 1;
    } catch (const UserError &error) {
        fail(error.message());
    }
}

void ConversionRun::takeFinished(Take *take, bool complete, const QString &message)
{
    const auto found = std::find_if(running_.begin(), running_.end(),
                                    [take](const RunningTake &running) { return running.take.get() == take; });
    if (found == running_.end())
        return;
    framesFinished_ += take->progress().done;
    // The take is inside its own signal: it goes once that has returned.
    found->take.release()->deleteLater();
    running_.erase(found);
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
    if (source_ != TakeSource::FastConversion)
        return 1;
    return jobs_ > 0 ? jobs_ : std::max(1, QThread::idealThreadCount());
}

// The time left is the music still to make (files not begun taken at the
// average length of those begun) at the speed the work has gone so far.
ConversionRun::Status ConversionRun::status() const
{
    Status status;
    status.total = int(plan_.size());
    status.done = made_ + failed_;
    double takesDone = 0;
    int64_t framesDone = framesFinished_;
    int64_t framesLeft = 0;
    for (const RunningTake &running : running_) {
        const Take::Progress progress = running.take->progress();
        if (progress.expected > 0)
            takesDone += std::min(1.0, double(progress.done) / double(progress.expected));
        framesDone += progress.done;
        framesLeft += std::max<int64_t>(progress.expected - progress.done, 0);
    }
    if (!running_.empty())
        status.current = plan_[running_.front().index].input;
    if (status.total > 0)
        status.fraction = std::min(1.0, (status.done + takesDone) / status.total);
    const int notBegun = std::max(int(plan_.size()) - next_, 0);
    if (begun_ > 0)
        framesLeft += int64_t(notBegun) * (lengthsBegun_ / begun_);
    const double seconds = clock_.isValid() ? clock_.elapsed() / 1000.0 : 0;
    if (seconds >= 1.0 && framesDone > 0)
        status.secondsLeft = int(framesLeft / (framesDone / seconds) + 0.5);
    return status;
}
