#pragma once

#include "core/SoundSettings.h"
#include "ui/SettingControls.h"
#include "ui/SystemSoundFonts.h"

#include <QDialog>

class QComboBox;
class QGroupBox;

namespace sorvane {

class EndingSettingsBox;
class PartSettingsBox;
class RangeSettingsBox;
class SoundFontListBox;

// 設定: the sound of the files made, in three groups (音: the soundfonts
// and the synthesiser; ファイル: the format, its quality, rate and loudness,
// the stems; 曲の終わり). Each control is made from its row of the settings
// table. The dialog only shows and collects a SoundSettings; the main
// window applies and remembers it.
class SettingsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit SettingsDialog(SoundFontCatalog soundFonts, QWidget *parent = nullptr);

    void setSettings(const SoundSettings &settings);
    SoundSettings settings() const;

private:
    QGroupBox *soundGroup();
    QGroupBox *fileGroup();
    // The quality's steps named for the format, and the rate it allows.
    void formatChanged();
    // The check box names the level chosen beside it.
    void loudnessChanged();

    SettingControls controls_;
    SoundFontListBox *soundFonts_;
    QComboBox *qualityBox_;
    EndingSettingsBox *endingBox_;
    PartSettingsBox *partBox_;
    RangeSettingsBox *rangeBox_;
};

// The settings as the last run left them; anything unreadable is the default.
SoundSettings rememberedSoundSettings();
void rememberSoundSettings(const SoundSettings &settings);

// The save dialog's file types for the format: "wavファイル|*.wav|全てのファイル(*.*)|*.*"…
QString saveFiltersOf(FileFormat format);

} // namespace sorvane
