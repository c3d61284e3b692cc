#pragma once

#include "core/SoundSettings.h"
#include "ui/FileDialogs.h"
#include "ui/SystemSoundFonts.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QListWidget;
class QSpinBox;
class QPushButton;

namespace sorvane {

class EndingSettingsBox;

// 設定: the sound of the files made (soundfonts, format, sampling rate,
// loudness, the synthesiser's mode, effects and voices). It only shows and collects a SoundSettings; the main window
// applies and remembers it. The soundfonts are a list in order (a preset is
// taken from the first that has it; empty, the default): an installed one
// is added with 追加, any file with 参照..., which is checked at once and
// refused with a message, so that a take never starts with a font that
// cannot be loaded.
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
    // Adds the font at the end of the list, or selects it where it is.
    void addSoundFont(const QByteArray &path);
    void moveSelectedSoundFont(int by);
    void updateSoundFontButtons();
    // The quality's steps named for the format, and the rate it allows.
    void formatChanged();

    SoundFontCatalog soundFonts_;
    QListWidget *soundFontList_;
    QLabel *soundFontHint_;
    QComboBox *soundFontBox_;       // the installed ones, to add
    QPushButton *addButton_;
    QPushButton *browseButton_;
    QPushButton *removeButton_;
    QPushButton *upButton_;
    QPushButton *downButton_;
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
    QComboBox *stemsBox_;
    EndingSettingsBox *endingBox_;
    FileDialog soundFontDialog_;
};

// The settings as the last run left them; anything unreadable is the default.
SoundSettings rememberedSoundSettings();
void rememberSoundSettings(const SoundSettings &settings);

// The save dialog's file types for the format: "wavファイル|*.wav|全てのファイル(*.*)|*.*"…
QString saveFiltersOf(FileFormat format);

} // namespace sorvane
