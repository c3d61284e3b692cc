#pragma once

#include <QString>
#include <QStringList>
#include <cmath>
#include <vector>

namespace sorvane {

// The fast-conversion rows: the program's fast conversions against the
// fluidsynth command line's fast render (-F), same soundfont, same MIDI
// files, on the idle machine, without a sound server.

// One file, or a batch of them.
struct FastCase
{
    QString key;                // single, batch
    QString label;
    QStringList midiPaths;
    double musicSeconds = 0;    // the MIDI files' lengths added up

    bool isBatch() const { return midiPaths.size() > 1; }
};

struct SoundFontChoice
{
    QString key;        // default, fluidr3
    QString label;      // the path as given, the file it resolves to and its size
    QString path;
};

enum class FastTool { Sorvane, FluidsynthOneByOne, FluidsynthTwoAtATime };
const char *fastToolName(FastTool tool);

struct FastResult
{
    QString soundFontKey, soundFontLabel, caseKey, caseLabel;
    FastTool tool = FastTool::Sorvane;
    bool ok = false;
    QString error;
    double musicSeconds = 0;
    double wallSeconds = NAN;       // from the first process started to the last one ended
    int atOnce = 1;                 // conversions running at the same time
    double peakRssMiB = NAN;        // of the process (fluidsynth: the largest of its processes)
    // Sorvane only: files compared with the offline render, and how many were
    // identical to it sample for sample; the first differences.
    int checked = 0, identical = 0;
    QStringList differences;
    // Sorvane only: files seen at their final names before they were
    // complete; -1 when unknown.
    int visibleEarly = -1;

    double speed() const { return musicSeconds / wallSeconds; }
};

// Runs a case through a tool; files under folder (made afresh), logs beside.
// bin is the folder of the bench executables.
FastResult runFast(FastTool tool, const QString &bin, const FastCase &c, const SoundFontChoice &soundFont,
                   const QString &folder);

// The markdown of the fast rows and their targets; writes results-fast.csv
// into out.
QString writeFastReport(const QString &out, const std::vector<FastResult> &results);

} // namespace sorvane
