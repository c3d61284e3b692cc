/*
 * Wraps a take factory so that a take's results can be fetched by output path after the take
 * itself is gone. An entry has an owner while its take runs, loses it when the take finishes, and
 * is removed when take() hands the result out. Both signal handlers compare the owner first, so a
 * take changes no entry but its own.
 */
#include "recording/MeasuredTakes.h"

TakeFactory MeasuredTakes::wrap(TakeFactory takes)
{
    return [this, takes = std::move(takes)](const TakeRequest &request) {
        std::unique_ptr<Take> take = takes(request);
        Take *raw = take.get();
        // A take still running keeps its entry: another input refused the
        // same output must not take its measures away.
        Entry &entry = (*takes_)[request.wavPath];
        // operator[] makes a missing entry with a null owner, so a new path and one whose earlier
        // take has finished both pass here; the older result is overwritten.
        if (!entry.owner)
            entry = Entry{Ended{request.music, {}}, raw};
        const std::weak_ptr<Entries> entries = takes_;
        QObject::connect(raw, &Take::finished, raw, [entries, raw, output = request.wavPath] {
            const std::shared_ptr<Entries> all = entries.lock();
            if (!all)
                return;
            if (const auto found = all->find(output); found != all->end() && found->second.owner == raw) {
                found->second.ended.measures = raw->measures();
                found->second.ended.saved = raw->savedPaths();
                found->second.owner = nullptr;
            }
        });
        // A take dropped without finishing (the work stopped) leaves nothing.
        QObject::connect(raw, &QObject::destroyed, [entries, raw, output = request.wavPath] {
            const std::shared_ptr<Entries> all = entries.lock();
            if (!all)
                return;
            if (const auto found = all->find(output); found != all->end() && found->second.owner == raw)
                all->erase(found);
        });
        return take;
    };
}

std::optional<MeasuredTakes::Ended> MeasuredTakes::take(const QByteArray &output)
{
    const auto found = takes_->find(output);
    if (found == takes_->end())
        return std::nullopt;
    if (found->second.owner)
        return std::nullopt;
    Ended ended = std::move(found->second.ended);
    takes_->erase(found);
    return ended;
}
