#pragma once

#include "cli/CommandLine.h"
#include "midi/Music.h"

#include <QByteArray>
#include <QList>
#include <memory>
#include <optional>

namespace sorvane {

// One file to make: the MIDI file read and the file written, as bytes.
struct Conversion
{
    QByteArray input;
    QByteArray output;
    // A clip (--clips): its part of the music, and the music read once for
    // every clip of the input.
    std::optional<MusicSpan> span = {};
    std::shared_ptr<const Music> music = {};
};

// Whether -o names a folder for the inputs: it ends in '/' or is one.
bool isFolderTarget(const QByteArray &output);

// The file made from input when no -o names it: beside it, or in folder when
// one is given, with the extension of format in place of the input's.
QByteArray outputNameFor(const QByteArray &input, const QByteArray &folder, FileFormat format);


// Every file the options ask for, in the order given. Throws UserError as
// readListText() does when the list file cannot be read.
QList<Conversion> planConversions(const ConvertOptions &options);

} // namespace sorvane
