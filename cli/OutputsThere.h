#pragma once

#include "core/SoundSettings.h"
#include "take/Take.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <map>
#include <optional>

namespace sorvane {

// What --skip-existing finds already made of an input. A take's files
// appear under their names only once complete (each renamed from a hidden
// temporary), so a file under one of its names is whole; a partial take
// ("name (ch01 Piano) (途中まで).wav") or a temporary is never one of them.
//
// An input is done when every file its take makes is there. The mix's name
// is the output; a stem's also holds the instrument, which only the
// synthesiser knows: the stems' channels are read from the MIDI file (as the
// take plays it, its ending included), and a file of the folder is taken for
// a channel's stem when it bears the very name stemTarget() gives that
// channel with the instrument it names. The MIDI file is read only when
// something of the input is there; each folder is listed once.
class OutputsThere
{
public:
    OutputsThere(const SoundSettings &sound, SoundOrigin origin);

    // The input's files when all are there, the main one first (the mix,
    // else the first stem); empty when the input is still to make.
    // A clip's stems are those of its part of the music (span).
    QList<QByteArray> madeOf(const QByteArray &input, const QByteArray &output,
                             const std::optional<MusicSpan> &span = std::nullopt);

private:
    // The stems of output there, each the name of one channel, by channel.
    std::map<int, QByteArray> stemsOf(const QByteArray &output);
    const QHash<QByteArray, QList<QByteArray>> &stemNamesIn(const QByteArray &folder);

    SoundSettings sound_;
    std::map<QByteArray, QHash<QByteArray, QList<QByteArray>>> folders_;
};

} // namespace sorvane
