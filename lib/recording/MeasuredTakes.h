#pragma once

#include "take/Take.h"

#include <QByteArray>
#include <map>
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
    // The take of output, once; nothing when none began.
    std::optional<Ended> take(const QByteArray &output);

private:
    std::map<QByteArray, Ended> takes_;
};
