#pragma once

#include "ui/FileDialogs.h"
#include "ui/SystemSoundFonts.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;

namespace sorvane {

// The soundfonts of the settings, in order (a preset is taken from the
// first that has it; empty, the default): an installed one is added with
// 追加, any file with 参照..., which is checked at once and refused with a
// message, so that a take never starts with a font that cannot be loaded.
class SoundFontListBox : public QWidget
{
    Q_OBJECT

public:
    // The installed soundfonts are listed once, here.
    SoundFontListBox(SoundFontCatalog soundFonts, QWidget *parent);

    void setFonts(const QList<QByteArray> &fonts);
    QList<QByteArray> fonts() const;

private:
    void browseClicked();
    // Adds the font at the end of the list, or selects it where it is.
    void addSoundFont(const QByteArray &path);
    void moveSelectedSoundFont(int by);
    void updateButtons();

    SoundFontCatalog soundFonts_;
    QListWidget *list_;
    QLabel *hint_;
    QComboBox *installedBox_;       // the installed ones, to add
    QPushButton *addButton_;
    QPushButton *browseButton_;
    QPushButton *removeButton_;
    QPushButton *upButton_;
    QPushButton *downButton_;
    FileDialog dialog_;
};

} // namespace sorvane
