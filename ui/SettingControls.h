#pragma once

#include "core/SettingsTable.h"

#include <utility>
#include <vector>

class QWidget;

namespace sorvane {

// The settings dialog's control of a row of the settings table: a check box
// for a switch, a spin box for a number, a list for a choice or for a number
// offered in steps. Named by the row, so that each is found by its name.
QWidget *settingControl(const SettingRow &row, QWidget *parent);

// The value the control shows, as the row's set() takes it, and showing one.
QVariant shownSetting(const SettingRow &row, const QWidget *control);
void showSetting(const SettingRow &row, QWidget *control, const QVariant &value);

// The controls of some rows, each showing its row's share of the settings.
class SettingControls
{
public:
    // Makes the control of the row with key (settingControl) and keeps it.
    QWidget *add(const QString &key, QWidget *parent);
    // Keeps a control the dialog made itself for the row with key.
    void keep(const QString &key, QWidget *control);
    QWidget *control(const QString &key) const;

    // Each control shows its row's value; applied in the table's order, as
    // a row may depend on one before it (the rate on the format).
    void show(const SoundSettings &settings) const;
    void apply(SoundSettings &settings) const;

private:
    std::vector<std::pair<const SettingRow *, QWidget *>> controls_;
};

// Selects the item of a list whose data is data, else the first.
void selectData(QWidget *list, const QVariant &data);

} // namespace sorvane
