#include "recording/MeasuredTakes.h"

TakeFactory MeasuredTakes::wrap(TakeFactory takes)
{
    return [this, takes = std::move(takes)](const TakeRequest &request) {
        std::unique_ptr<Take> take = takes(request);
        Take *raw = take.get();
        takes_[request.wavPath] = Ended{request.music, {}};
        QObject::connect(raw, &Take::finished, raw, [this, raw, output = request.wavPath] {
            if (const auto found = takes_.find(output); found != takes_.end()) {
                found->second.measures = raw->measures();
                found->second.saved = raw->savedPaths();
            }
        });
        return take;
    };
}

std::optional<MeasuredTakes::Ended> MeasuredTakes::take(const QByteArray &output)
{
    const auto found = takes_.find(output);
    if (found == takes_.end())
        return std::nullopt;
    Ended ended = std::move(found->second);
    takes_.erase(found);
    return ended;
}
