#pragma once

#include "core/SoundSettings.h"
#include "ui/SettingControls.h"

#include <QGroupBox>

class QCheckBox;

namespace sorvane {

// 曲の終わり in the settings: when a piece ends (once its sound has died
// away, or a fixed time after its last note), its fade-out, and what is
// made of a loop the file marks. It only shows and collects the ending.
class EndingSettingsBox : public QGroupBox
{
    Q_OBJECT

public:
    explicit EndingSettingsBox(QWidget *parent = nullptr);

    void setSettings(const SoundSettings &settings);
    // Sets the ending of settings to what is shown.
    void apply(SoundSettings &settings) const;
    PieceEnding ending() const;

private:
    void enableChoices();

    SettingControls controls_;
    QCheckBox *fadeBox_;            // a fade of 0 s is none
};

} // namespace sorvane
