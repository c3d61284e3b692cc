#pragma once

#include "cli/CommandLine.h"

#include <QString>

namespace sorvane {

// What the command line says of the format of the files made.
struct FormatRequest
{
    QString container = QStringLiteral("wav");  // --format's word
    int bits = 16;                              // --bits
    bool containerGiven = false;
    bool rateGiven = false;
};

// The format is --format's, else the one -o FILE's extension names (as sox
// and ffmpeg choose), else WAV; a file is never named for one format and made
// in another. An extension that names none is left to the take, which
// refuses it. Sets the format and the rate of options.sound; the reason when
// the options cannot go together, else nothing.
QString chooseOutputFormat(ConvertOptions &options, FormatRequest request);

} // namespace sorvane
