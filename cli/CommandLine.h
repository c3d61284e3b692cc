#pragma once

#include "cli/HelpText.h"
#include "core/SoundSettings.h"
#include "take/Take.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <variant>

namespace sorvane {

// What the command line asks for, as parsed: paths stay the bytes they were
// given, never decoded.
struct ConvertOptions
{
    QList<QByteArray> inputs;       // MIDI files, or nothing with --list
    QByteArray listFile;            // --list: empty when not given
    QByteArray output;              // -o: empty when not given
    bool force = false;
    // For collections: outputs already there are done; one JSON line per
    // input in reportFile; a warning fails its file.
    bool skipExisting = false;
    QByteArray reportFile;          // --report: empty when not given
    bool strict = false;
    bool quiet = false;
    int jobs = 0;                   // 0: one per core
    SoundOrigin origin = SoundOrigin::Synthesizer;
    Pace pace = Pace::Fast;
    SoundSettings sound;
};

// What to do instead of converting.
enum class InfoRequest { Help, Version };

// A command line that cannot be run: why, in the words of the usage line.
struct UsageError
{
    QString reason;
};

using ParsedCommandLine = std::variant<ConvertOptions, InfoRequest, UsageError>;

// Parses the arguments after the program's name, GNU style: short options
// may be joined (-fq, -j4, -oFILE), long ones take their value after '=' or
// as the next argument, and "--" ends the options.
ParsedCommandLine parseCommandLine(const QList<QByteArray> &arguments);

QString versionText();

} // namespace sorvane
