#pragma once

#include "take/Take.h"

#include <QByteArray>
#include <map>
#include <memory>
#include <optional>

// What a take measured, kept until its end is reported: the scheduler
// reports an entry's end by its paths, not its take. wrap() gives the
// factory whose takes are remembered by output, their measures and the
// files they saved read as they finish (the connection is made before the
// scheduler's, so it runs first). Lives on the UI thread; outlives the
// scheduler that uses it.
class MeasuredTakes
{
public:
    TakeFactory wrap(TakeFactory takes);

    struct Ended
    {
        Music music;
        SoundMeasures measures;
        QList<QByteArray> saved = {};    // Take::savedPaths()
    };
    // The take of output, once it has finished. Nothing when none began,
    // nor while it still runs (a take that could not start, or a second
    // one refused the same output, has ended): a running take's entry is
    // kept for its own end.
    std::optional<Ended> take(const QByteArray &output);

private:
    struct Entry
    {
        Ended ended;
        const Take *owner = nullptr;    // while it runs; null once finished
    };
    using Entries = std::map<QByteArray, Entry>;
    // Shared with the takes' connections, which may outlive this: a take
    // dropped later (deleteLater) finds it gone and leaves it be.
    std::shared_ptr<Entries> takes_ = std::make_shared<Entries>();
};
