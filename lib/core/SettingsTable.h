#pragma once

#include "core/SoundSettings.h"

#include <QString>
#include <QVariant>
#include <functional>
#include <optional>
#include <vector>

namespace sorvane {

// How a setting's value is written and shown.
enum class SettingKind {
    Switch,     // on or off: a flag of the command line, a check box
    Whole,      // a whole number from minimum to maximum: a spin box
    Decimal,    // a number from minimum to maximum, to `decimals` places
    Time,       // a moment of the music in seconds, as Decimal, also written
                // as minutes and seconds (1:30.5; see MusicTime.h)
    Choice,     // one of `choices`: its word on the command line and in the
                // settings file, its label in the dialog's list
    Files,      // paths in order; the option is given once for each
    Channels,   // MIDI channels 1 to 16 ("1,2,10"), held as a set: bit n
                // for channel n + 1
    ChannelValues,  // a number from minimum to maximum for some channels
                // ("1=-6,10=3"), held as a QMap<int, double> from channel 0
};

// Where the settings dialog shows a setting, and the heading --help lists
// its option under.
enum class SettingSection { Sound, File, Ending, Parts, Span };

struct SettingChoice
{
    QString word;       // on the command line and in the settings file
    QString label;      // in the dialog; empty: the word
};

// One setting of the files made, as each place that speaks of it writes
// it: the settings file, the command line (and its --help, manual page and
// completion), the settings dialog, and its share of SoundSettings. A
// setting the command line spells apart from the file (--reverb 0 turns the
// reverb off) is two rows that share one field.
struct SettingRow
{
    QString key;                // in the settings file; empty: not kept
    QString option;             // without its dashes; empty: the window's only
    QString valueName;          // --help's name for the value: "N", "SECONDS"
    SettingKind kind = SettingKind::Switch;
    double minimum = 0;
    double maximum = 0;
    int decimals = 0;
    std::vector<SettingChoice> choices;
    // Values the dialog offers in a list, and the completion suggests, for a
    // number that may be any in its range; the first may be outside it (a
    // choice of the window's only: "最大ピーク" for no loudness target).
    std::vector<SettingChoice> offered;
    SettingSection section = SettingSection::Sound;
    QString control;            // the object name of its dialog control
    QString label;              // the dialog's text for it
    QString unit;               // after the number in the dialog: " 秒"
    QString toolTip;
    // The value that stands for none given: for ChannelValues, what a
    // channel without one holds (0 dB); below the range, the file's own (a
    // program, a kit), which the dialog shows as such. None for a row that
    // always holds a value of its range.
    std::optional<double> unset;
    // Whether the value is the one below the range that stands for none.
    bool noneBelowRange() const { return unset && *unset < minimum; }
    // --help's line: Japanese, translated in the context "Settings".
    // "%range" is replaced by the range and "%default" by the default.
    const char *help = nullptr;
    // The setting's value in settings: a bool, an int, a double, a choice's
    // word, a QByteArray list, a set of channels (an int) or a QMap<int,
    // double> of channels.
    std::function<QVariant(const SoundSettings &)> get;
    // Sets a value that has been checked against the row.
    std::function<void(SoundSettings &, const QVariant &)> set;
    // What the option does where it does more than set the value (--tail
    // also chooses a fixed tail); empty: set.
    std::function<void(SoundSettings &, const QVariant &)> fromCommandLine;

    QVariant defaultValue() const { return get(SoundSettings()); }
    // The value as the command line and the settings file write it.
    QString shownValue(const QVariant &value) const;
    // A value as it is written, checked against the row; none when the row
    // does not take it.
    std::optional<QVariant> valueOf(const QString &written) const;
    // --help's name for the value: valueName, else "wav|flac|…" or "0..1".
    QString valueText() const;
    // What the row takes, for --help's lines and messages: "16 から 4096"
    // ("16 to 4096"), "wav|flac|ogg|opus|mp3".
    QString rangeText() const;
    // The --help line with its range and default filled in, translated.
    QString helpText() const;
};

// Every setting, in the order the dialog and --help show them.
const std::vector<SettingRow> &settingRows();
// The row of an option (without its dashes) or of a settings file key;
// nullptr when there is none.
const SettingRow *settingOfOption(const QString &option);
const SettingRow *settingOfKey(const QString &key);

} // namespace sorvane
