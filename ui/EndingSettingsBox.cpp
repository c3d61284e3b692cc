/*
 * Ties the controls of a piece's ending to one extra check box that switches the fade on and off.
 * SettingControls carries the values between the controls and SoundSettings, but the check box is
 * not one of its controls. So setSettings() derives the mark from the seconds, and apply() turns a
 * missing mark back into 0 seconds. A change of either choice or of the mark runs enableChoices().
 */
#include "ui/EndingSettingsBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>

namespace sorvane {

namespace {

const QString tailKey = QStringLiteral("ending/tail");
const QString tailSecondsKey = QStringLiteral("ending/tailSeconds");
const QString fadeSecondsKey = QStringLiteral("ending/fadeSeconds");
const QString loopKey = QStringLiteral("ending/loop");
const QString loopCountKey = QStringLiteral("ending/loopCount");

// What a fade that is switched on starts at.
constexpr double firstFadeSeconds = 5.0;

} // namespace

EndingSettingsBox::EndingSettingsBox(QWidget *parent)
    : QGroupBox(QStringLiteral("曲の終わり"), parent),
      fadeBox_(new QCheckBox(settingOfKey(fadeSecondsKey)->label, this))
{
    setObjectName(QStringLiteral("endingBox"));
    fadeBox_->setObjectName(QStringLiteral("fadeBox"));
    auto *form = new QFormLayout(this);
    // Each choice with the amount it opens beside it.
    for (const auto &[choice, amount] : {std::pair{tailKey, tailSecondsKey}, std::pair{loopKey, loopCountKey}}) {
        auto *box = static_cast<QComboBox *>(controls_.add(choice, this));
        auto *row = new QHBoxLayout;
        row->addWidget(box, 1);
        row->addWidget(controls_.add(amount, this));
        form->addRow(settingOfKey(choice)->label, row);
        connect(box, &QComboBox::currentIndexChanged, this, &EndingSettingsBox::enableChoices);
        if (choice == tailKey) {
            auto *fade = static_cast<QDoubleSpinBox *>(controls_.add(fadeSecondsKey, this));
            // The number box cannot hold 0; only the check box can say that there is no fade.
            fade->setMinimum(0.1);
            form->addRow(fadeBox_, fade);
        }
    }
    connect(fadeBox_, &QCheckBox::toggled, this, &EndingSettingsBox::enableChoices);
    // This comes last because it reaches enableChoices(), which looks up the amounts added above.
    setSettings(SoundSettings());
}

// Each amount is open only while its choice needs it; a loop-ready file
// has no fade.
void EndingSettingsBox::enableChoices()
{
    SoundSettings shown;
    controls_.apply(shown);
    const bool loopFile = shown.ending.loop == LoopPlay::LoopFile;
    controls_.control(tailSecondsKey)->setEnabled(shown.ending.tail == TailRule::Fixed);
    // Disabling leaves the mark as it is, so the fade is back when another loop choice is made.
    fadeBox_->setEnabled(!loopFile);
    controls_.control(fadeSecondsKey)->setEnabled(!loopFile && fadeBox_->isChecked());
    controls_.control(loopCountKey)->setEnabled(shown.ending.loop == LoopPlay::Repeat);
}

void EndingSettingsBox::setSettings(const SoundSettings &settings)
{
    SoundSettings shown = settings;
    const bool fades = settings.ending.fadeSeconds > 0;
    // Settings with 0 seconds show 5.0 beside an unchecked box, ready for when the fade is
    // switched on.
    if (!fades)
        shown.ending.fadeSeconds = firstFadeSeconds;
    controls_.show(shown);
    fadeBox_->setChecked(fades);
    // Needed even after setChecked(), which emits toggled only when the mark changes.
    enableChoices();
}

void EndingSettingsBox::apply(SoundSettings &settings) const
{
    controls_.apply(settings);
    // Must follow the controls' own apply, which writes the seconds shown, such as 5.0, even for
    // an unchecked fade.
    if (!fadeBox_->isChecked())
        settings.ending.fadeSeconds = 0;
}

PieceEnding EndingSettingsBox::ending() const
{
    SoundSettings settings;
    apply(settings);
    return settings.ending;
}

} // namespace sorvane
