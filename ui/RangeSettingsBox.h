#pragma once

#include "core/SoundSettings.h"
#include "ui/SettingControls.h"

#include <QGroupBox>

namespace sorvane {

// 曲の範囲と速さ in the settings: the part of the piece to make (from where
// to where, in seconds of the music as played) and its tempo. It only shows
// and collects them.
class RangeSettingsBox : public QGroupBox
{
    Q_OBJECT

public:
    explicit RangeSettingsBox(QWidget *parent = nullptr);

    void setSettings(const SoundSettings &settings);
    // Sets the part and the tempo of settings to what is shown.
    void apply(SoundSettings &settings) const;

private:
    SettingControls controls_;
};

} // namespace sorvane
