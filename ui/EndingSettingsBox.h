#pragma once

#include "core/SoundSettings.h"

#include <QGroupBox>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QSpinBox;

namespace sorvane {


// 曲の終わり in the settings: when a piece ends (once its sound has died
// away, or a fixed time after its last note), its fade-out, and what is
// made of a loop the file marks. It only shows and collects a PieceEnding.
class EndingSettingsBox : public QGroupBox
{
    Q_OBJECT

public:
    explicit EndingSettingsBox(QWidget *parent = nullptr);

    void setEnding(const PieceEnding &ending);
    PieceEnding ending() const;

private:
    void enableChoices();

    QComboBox *tailBox_;
    QDoubleSpinBox *tailSecondsBox_;
    QCheckBox *fadeBox_;
    QDoubleSpinBox *fadeSecondsBox_;
    QComboBox *loopBox_;
    QSpinBox *loopCountBox_;
};

// The ending as the last run left it (anything unreadable is the default),
// and remembering it, beside the other sound settings.
PieceEnding rememberedEnding();
void rememberEnding(const PieceEnding &ending);

} // namespace sorvane
