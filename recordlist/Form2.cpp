#include "recordlist/Form2.h"

#include "app/FailureDisplay.h"
#include "app/UiFonts.h"

#include <QApplication>
#include <QKeyEvent>
#include <QListView>
#include <QPushButton>

namespace {

QPushButton *makeButton(QWidget *parent, const char *name, const QString &caption, const QRect &bounds)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(bounds);
    button->setAutoDefault(true);   // Enter presses the focused button
    return button;
}

} // namespace

TForm2::TForm2(QWidget *parent)
    : QDialog(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      opendia2(this, FileDialog::Mode::Open, QStringLiteral("midiファイル(*.mid)|*.mid"), QString(),
               QStringLiteral("opendia2"))
{
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("録音リスト"));
    setFont(japaneseUiFont(12));
    setFixedSize(396, 157);
    setModal(true);

    // Entries fill a 279-pixel column of 12-pixel rows from top to bottom and
    // go on in the next column, reached with the horizontal scroll bar.
    listBox = new QListView(this);
    listBox->setObjectName(QStringLiteral("list"));
    listBox->setGeometry(112, 2, 281, 153);
    listBox->setModel(&entries_);
    listBox->setViewMode(QListView::ListMode);
    listBox->setFlow(QListView::TopToBottom);
    listBox->setWrapping(true);
    listBox->setResizeMode(QListView::Adjust);
    listBox->setUniformItemSizes(true);
    listBox->setGridSize(QSize(279, 12));
    listBox->setSelectionMode(QAbstractItemView::SingleSelection);
    listBox->setEditTriggers(QAbstractItemView::NoEditTriggers);
    listBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    listBox->setFrameShadow(QFrame::Sunken);

    add = makeButton(this, "add", QStringLiteral("追加"), {4, 10, 73, 25});
    Button1 = makeButton(this, "Button1", QStringLiteral("↑"), {80, 82, 25, 25});
    Button2 = makeButton(this, "Button2", QStringLiteral("↓"), {80, 122, 25, 25});
    Button3 = makeButton(this, "Button3", QStringLiteral("クリア"), {4, 66, 73, 25});
    Button4 = makeButton(this, "Button4", QStringLiteral("OK"), {4, 120, 73, 25});
    Button5 = makeButton(this, "Button5", QStringLiteral("削除"), {4, 38, 73, 25});

    // Tab order: OK, 追加, ↑, ↓, クリア, the list, 削除.
    setTabOrder(Button4, add);
    setTabOrder(add, Button1);
    setTabOrder(Button1, Button2);
    setTabOrder(Button2, Button3);
    setTabOrder(Button3, listBox);
    setTabOrder(listBox, Button5);
    Button4->setFocus();

    // The window has no default button: Enter presses the focused button and
    // nothing else. Qt marks one again whenever a button loses the focus.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        if (now && now->window() == this && !qobject_cast<QPushButton *>(now)) {
            for (QPushButton *button : findChildren<QPushButton *>())
                button->setDefault(false);
        }
    });

    connect(add, &QPushButton::clicked, this, &TForm2::addClick);
    connect(Button1, &QPushButton::clicked, this, &TForm2::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm2::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TForm2::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &TForm2::Button4Click);
    connect(Button5, &QPushButton::clicked, this, &TForm2::Button5Click);
}

TForm2::~TForm2() = default;

int TForm2::selectedPosition() const
{
    const QModelIndexList selected = listBox->selectionModel()->selectedIndexes();
    return selected.isEmpty() ? -1 : selected.constFirst().row();
}

void TForm2::selectPosition(int position)
{
    const QModelIndex index = entries_.index(position);
    listBox->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    listBox->scrollTo(index);
}

void TForm2::addClick()
{
    runHandler(this, [this] {
        if (!opendia2.execute())
            return;
        entries_.append(opendia2.fileName());
    });
}

void TForm2::Button1Click()
{
    const int i = selectedPosition();
    if (i <= 0)
        return;
    entries_.move(i, i - 1);
    selectPosition(i - 1);
}

void TForm2::Button2Click()
{
    const int i = selectedPosition();
    if (i == -1 || i == entries_.count() - 1)
        return;
    entries_.move(i, i + 1);
    selectPosition(i + 1);
}

void TForm2::Button3Click()
{
    entries_.clear();
}

void TForm2::Button4Click()
{
    close();
}

void TForm2::Button5Click()
{
    entries_.removeAt(selectedPosition());
}

// The window has no cancel button: Escape does not close it. A focused button
// takes Enter itself; one that reaches the window (from the list) does nothing.
void TForm2::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}
