/*
 * Keeps the chosen fonts as the items of list_, where the order on screen is the order of the
 * setting. Each item shows the path in readable form and carries its raw bytes as data, and only
 * the bytes are compared and returned by fonts(). The add button, the file dialog and setFonts()
 * go through addSoundFont(), so a path appears once at most. Changes of the current row drive
 * updateButtons().
 */
#include "ui/SoundFontListBox.h"

#include "core/UserError.h"
#include "ui/FailureDisplay.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

namespace sorvane {

namespace {

template <class Widget>
Widget *named(Widget *widget, const char *name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

} // namespace

SoundFontListBox::SoundFontListBox(SoundFontCatalog soundFonts, QWidget *parent)
    : QWidget(parent),
      soundFonts_(std::move(soundFonts)),
      list_(named(new QListWidget(this), "soundFontList")),
      hint_(named(new QLabel(this), "soundFontHint")),
      installedBox_(named(new QComboBox(this), "soundFontBox")),
      addButton_(named(new QPushButton(QStringLiteral("追加"), this), "addButton")),
      browseButton_(named(new QPushButton(QStringLiteral("参照..."), this), "browseButton")),
      removeButton_(named(new QPushButton(QStringLiteral("削除"), this), "removeButton")),
      upButton_(named(new QPushButton(QStringLiteral("上へ"), this), "upButton")),
      downButton_(named(new QPushButton(QStringLiteral("下へ"), this), "downButton")),
      dialog_(this, FileDialog::Mode::Open, QStringLiteral("サウンドフォント (*.sf2 *.sf3 *.dls)|*.sf2 *.sf3 *.dls"),
              QString(), QStringLiteral("soundFontDialog"))
{
    // The default is kept as an empty list, so that it follows the system's
    // default soundfont should that change.
    const QList<QByteArray> installed = soundFonts_.list ? soundFonts_.list() : QList<QByteArray>();
    for (const QByteArray &font : installed)
        installedBox_->addItem(displayPath(font), font);
    // Long paths would otherwise widen the box; it asks for about 24 characters.
    installedBox_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    installedBox_->setMinimumContentsLength(24);
    hint_->setText(installed.isEmpty()
                       ? QStringLiteral("音色は上のものから順に探します。空のときは既定のサウンドフォントを使います")
                       : QStringLiteral("音色は上のものから順に探します。空のときは次の既定を使います:\n%1")
                             .arg(displayPath(installed.constFirst())));
    // The path on a line of its own, never broken at its slashes.
    hint_->setMinimumWidth(hint_->fontMetrics().horizontalAdvance(displayPath(installed.value(0))) + 8);
    hint_->setWordWrap(true);
    list_->setMaximumHeight(list_->fontMetrics().height() * 6);
    connect(addButton_, &QPushButton::clicked, this, [this] { addSoundFont(installedBox_->currentData().toByteArray()); });
    connect(browseButton_, &QPushButton::clicked, this, &SoundFontListBox::browseClicked);
    // Deleting an item takes it out of its list, and deleting null does nothing when no row is
    // selected.
    connect(removeButton_, &QPushButton::clicked, this, [this] { delete list_->currentItem(); });
    connect(upButton_, &QPushButton::clicked, this, [this] { moveSelectedSoundFont(-1); });
    connect(downButton_, &QPushButton::clicked, this, [this] { moveSelectedSoundFont(1); });
    connect(list_, &QListWidget::currentRowChanged, this, &SoundFontListBox::updateButtons);
    // With nothing installed the combo box has no data, and the button would add an empty path.
    addButton_->setEnabled(!installed.isEmpty());

    auto *buttons = new QVBoxLayout;
    for (QPushButton *button : {removeButton_, upButton_, downButton_})
        buttons->addWidget(button);
    buttons->addStretch();
    auto *rows = new QHBoxLayout;
    rows->addWidget(list_, 1);
    rows->addLayout(buttons);
    auto *adding = new QHBoxLayout;
    adding->addWidget(installedBox_, 1);
    adding->addWidget(addButton_);
    adding->addWidget(browseButton_);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addLayout(rows);
    column->addLayout(adding);
    column->addWidget(hint_);
}

void SoundFontListBox::setFonts(const QList<QByteArray> &fonts)
{
    list_->clear();
    for (const QByteArray &font : fonts)
        addSoundFont(font);
    // Adding selects, so the last font would stay selected. updateButtons() is called as well,
    // since the row may already be -1 and then no signal comes.
    list_->setCurrentRow(-1);
    updateButtons();
}

QList<QByteArray> SoundFontListBox::fonts() const
{
    QList<QByteArray> fonts;
    for (int row = 0; row < list_->count(); ++row)
        fonts.append(list_->item(row)->data(Qt::UserRole).toByteArray());
    return fonts;
}

void SoundFontListBox::addSoundFont(const QByteArray &path)
{
    // The bytes have to match exactly: two spellings of one file count as two fonts.
    for (int row = 0; row < list_->count(); ++row)
        if (list_->item(row)->data(Qt::UserRole).toByteArray() == path)
            return list_->setCurrentRow(row);
    // Given list_ as its parent, the item is appended and owned by it.
    auto *item = new QListWidgetItem(displayPath(path), list_);
    item->setData(Qt::UserRole, path);
    list_->setCurrentItem(item);
}

void SoundFontListBox::moveSelectedSoundFont(int by)
{
    const int row = list_->currentRow();
    const int to = row + by;
    if (row < 0 || to < 0 || to >= list_->count())
        return;
    // The item is taken out before it is put back, so the target counts in the shortened list. In
    // A, B, C, moving B down gives A, C and then an insert at 2: A, C, B.
    list_->insertItem(to, list_->takeItem(row));
    list_->setCurrentRow(to);
}

void SoundFontListBox::updateButtons()
{
    const int row = list_->currentRow();
    removeButton_->setEnabled(row >= 0);
    upButton_->setEnabled(row > 0);
    // Of three rows, row 2 is the last: 2 < 2 fails and the button is off.
    downButton_->setEnabled(row >= 0 && row < list_->count() - 1);
}

// A font that is refused leaves the list as it was.
void SoundFontListBox::browseClicked()
{
    runHandler(this, [this] {
        if (!dialog_.execute())
            return;
        const QByteArray path = dialog_.fileName();
        // check() throws for a file it refuses, so addSoundFont() is not reached; an empty
        // function is skipped, as calling it would throw too.
        if (soundFonts_.check)
            soundFonts_.check(path);
        addSoundFont(path);
    });
}

} // namespace sorvane
