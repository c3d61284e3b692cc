#pragma once

#include "core/SoundSettings.h"
#include "ui/FileDialogs.h"
#include "ui/SystemSoundFonts.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QSpinBox;
class QPushButton;

// 設定: the sound of the files made (soundfont, format, sampling rate,
// loudness, the synthesiser's mode, effects and voices). It only shows and collects a SoundSettings; the main window
// applies and remembers it. A soundfont picked with 参照... is checked at
// once and refused with a message, so that a take never starts with a font
// that cannot be loaded.
class SettingsDialog : public QDialog
{
    Q_OBJECT

public:
    // The installed soundfonts are listed once, here.
    explicit SettingsDialog(SoundFontCatalog soundFonts, QWidget *parent = nullptr);

    void setSettings(const SoundSettings &settings);
    SoundSettings settings() const;

private:
    void browseClicked();
    // Selects the font's entry, adding one for a font that is not listed.
    void selectSoundFont(const QByteArray &path);
    // The quality's steps named for the format, and the rate it allows.
    void formatChanged();

    SoundFontCatalog soundFonts_;
    QComboBox *soundFontBox_;
    QPushButton *browseButton_;
    QComboBox *formatBox_;
    QComboBox *sampleRateBox_;
    QComboBox *qualityBox_;
    QCheckBox *normalizeBox_;
    QComboBox *loudnessBox_;
    QComboBox *modeBox_;
    QCheckBox *reverbBox_;
    QDoubleSpinBox *reverbAmountBox_;
    QCheckBox *chorusBox_;
    QDoubleSpinBox *chorusAmountBox_;
    QSpinBox *polyphonyBox_;
    FileDialog soundFontDialog_;
};

// The settings as the last run left them; anything unreadable is the default.
SoundSettings rememberedSoundSettings();
void rememberSoundSettings(const SoundSettings &settings);

// The save dialog's file types for the format: "wavファイル|*.wav|全てのファイル(*.*)|*.*"…
QString saveFiltersOf(FileFormat format);
