#pragma once

#include "core/SoundSettings.h"
#include "ui/SettingControls.h"

#include <QGroupBox>

namespace sorvane {

// パート in the settings: a line a setting across the sixteen channels
// (muted, played alone, the gain, the instrument), the kit of every drum
// channel and the key change, with a button that puts them all back as
// the file plays them. It only shows and collects the parts.
class PartSettingsBox : public QGroupBox
{
    Q_OBJECT

public:
    explicit PartSettingsBox(QWidget *parent = nullptr);

    void setSettings(const SoundSettings &settings);
    // Sets the parts of settings to what is shown.
    void apply(SoundSettings &settings) const;

private:
    SettingControls controls_;
};

} // namespace sorvane
