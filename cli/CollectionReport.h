#pragma once

#include "core/Descriptor.h"
#include "take/Take.h"
#include "take/TakeWarnings.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// How one input of a run ended.
enum class EntryStatus {
    Made,
    Skipped,        // --skip-existing: its output was there already
    Failed,         // not made, or made with a warning under --strict
};

// One input of a run as the report states it.
struct ReportEntry
{
    QByteArray input;
    QList<QByteArray> outputs;
    EntryStatus status = EntryStatus::Made;
    QString error;                      // why it failed; empty otherwise
    std::optional<MusicFacts> music;    // once the MIDI file was read
    SoundMeasures measures;
    QStringList missingPresets;         // SoundMeasures::missingPresets
    QList<TakeWarning> warnings;
};

// The entry as one line of JSON, newline included: input, outputs, status
// ("made", "skipped", "failed"), error, seconds, notes, channels, peak_dbfs,
// loudness_lufs, clipped_samples, notes_beyond_polyphony, missing_presets
// and warnings ({"kind", "message"}). What is not known is null; so is the
// peak or loudness of silence (JSON has no -infinity).
QByteArray reportLine(const ReportEntry &entry);

// --report FILE: one line for every input, appended as each one ends with a
// single write(2), so a run killed at any moment leaves only whole lines,
// every finished input among them, and runs of several machines may append
// to one file. Opened in the constructor (UserError naming the file).
class ReportFile
{
public:
    explicit ReportFile(const QByteArray &path);

    // Empty, or the message for the user naming the file.
    QString append(const ReportEntry &entry);

private:
    QByteArray path_;
    Descriptor file_;
};
