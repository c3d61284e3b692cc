#pragma once

// The rows of the settings table, a part for each section (SettingsTable.h).

#include "core/SettingsTable.h"

namespace sorvane::settingRowParts {

std::vector<SettingRow> soundRows();
std::vector<SettingRow> fileRows();
std::vector<SettingRow> endingRows();
std::vector<SettingRow> partRows();
std::vector<SettingRow> spanRows();

// A flag of the command line that sets a field the settings file keeps in a
// row of its own (--stems, --loop-file).
SettingRow commandLineFlag(const char *option, SettingSection section, const char *help,
                           std::function<void(SoundSettings &)> apply,
                           std::function<bool(const SoundSettings &)> isOn);

// A number as the command line and --help write it: 0.9, 44100.
QString number(double value);

// The index of word among words, for the enums kept by word.
template <size_t N>
int indexOf(const QString (&words)[N], const QVariant &word)
{
    for (size_t i = 0; i < N; ++i)
        if (words[i] == word.toString())
            return int(i);
    return 0;
}

} // namespace sorvane::settingRowParts
