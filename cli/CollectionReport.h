#pragma once

#include "core/Descriptor.h"
#include "take/Take.h"
#include "take/TakeWarnings.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

namespace sorvane {

// One input of a run as the report states it: its take's result, with
// the run's verdict (a file made with a warning under --strict is Failed,
// its message saying so). outputs are the files saved, else the name given.
struct ReportEntry
{
    QByteArray input;
    QList<QByteArray> outputs;
    TakeResult result;
    PieceParts parts;       // as the take played them; stated once changed
};

// The entry as one line of JSON, newline included: input, outputs, status
// ("made", "partial", "failed", "stopped", "skipped"), error, seconds,
// file_seconds, notes, channels (then, for a part of the piece or another
// tempo only, from, to and tempo), peak_dbfs, loudness_lufs, clipped_samples
// (past full scale, clipped in an integer file), over_full_scale_samples
// (past full scale, kept in a file of floats), notes_beyond_polyphony, gain_db, missing_presets ({"bank", "program",
// "played_instead": {"bank", "program", "name"} or null}) and warnings
// ({"kind", "message"}), then "parts" when they were changed (only what was
// given of "muted", "solo" (channels 1 to 16), "gain_db", "program" (by
// channel: {"1": -6}), "drum_kit" and "transpose"). What is not known is null; so is the peak or
// loudness of a file whose samples are all zero (JSON has no -infinity). Names are the file system's
// bytes: one that is not UTF-8 is written with a backslash as \\ and each
// byte that is not part of UTF-8 as \xHH, and its line has "escaped_names":
// true.
QByteArray reportLine(const ReportEntry &entry);

// The outputs an earlier report names as not made (partial, failed or
// stopped), by the last line that names each: --skip-existing makes them
// again though a file is there. Lines that are not the report's own are
// passed over; a report that cannot be read names nothing.
QSet<QByteArray> unfinishedOutputs(const QByteArray &reportPath);

// --report FILE: one line for every input, appended as each one ends with a
// single write(2), so a run killed at any moment leaves only whole lines,
// every finished input among them, and runs of several machines may append
// to one file. Opened in the constructor (UserError naming the file).
class ReportFile
{
public:
    explicit ReportFile(const QByteArray &path);

    // Empty, or the message for the user naming the file. Any thread may
    // call it: each line is one write(2).
    QString append(const ReportEntry &entry) const { return appendLine(reportLine(entry)); }
    QString appendLine(const QByteArray &line) const;

private:
    QByteArray path_;
    Descriptor file_;
};

} // namespace sorvane
