#include "recording/MeasuredTakes.h"

TakeFactory MeasuredTakes::wrap(TakeFactory takes)
{
    return [this, takes = std::move(takes)](const TakeRequest &request) {
        std::unique_ptr<Take> take = takes(request);
        Take *raw = take.get();
        // A take still running keeps its entry: another input refused the
        // same output must not take its measures away.
        Entry &entry = takes_[request.wavPath];
        if (!entry.owner)
            entry = Entry{Ended{request.music, {}}, raw};
        QObject::connect(raw, &Take::finished, raw, [this, raw, output = request.wavPath] {
            if (const auto found = takes_.find(output); found != takes_.end() && found->second.owner == raw) {
                found->second.ended.measures = raw->measures();
                found->second.ended.saved = raw->savedPaths();
                found->second.owner = nullptr;
            }
        });
        // A take dropped without finishing (the work stopped) leaves nothing.
        QObject::connect(raw, &QObject::destroyed, [this, raw, output = request.wavPath] {
            if (const auto found = takes_.find(output); found != takes_.end() && found->second.owner == raw)
                takes_.erase(found);
        });
        return take;
    };
}

std::optional<MeasuredTakes::Ended> MeasuredTakes::take(const QByteArray &output)
{
    const auto found = takes_.find(output);
    if (found == takes_.end())
        return std::nullopt;
    if (found->second.owner)
        return std::nullopt;
    Ended ended = std::move(found->second.ended);
    takes_.erase(found);
    return ended;
}
