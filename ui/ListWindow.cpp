#include "ui/ListWindow.h"

#include "recordlist/ListImport.h"
#include "ui/FailureDisplay.h"
#include "ui/UiFonts.h"

#include "core/UserError.h"

#include <QApplication>
#include <QDropEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QVBoxLayout>

namespace sorvane {

namespace {

QPushButton *makeButton(QWidget *parent, const char *name, const QString &caption, const QRect &bounds)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(bounds);
    button->setAutoDefault(true);   // Enter presses the focused button
    return button;
}

// An entry as its row shows it: what tells the entries apart comes first.
// The file name, then its folder cut at its beginning (the folders nearest
// the file stay; the user's home, which entries share, goes first); a name
// too long for the row alone keeps its beginning and its end, where a
// track's number usually is.
class EntryDelegate : public QStyledItemDelegate
{
public:
    EntryDelegate(const RecordingList &entries, QObject *parent) : QStyledItemDelegate(parent), entries_(entries) {}

    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override
    {
        if (event->type() != QEvent::ToolTip || !index.isValid())
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        QToolTip::showText(event->globalPos(), displayPath(entries_.entries().value(index.row())), view,
                           view->visualRect(index));
        return true;
    }

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const QStyle *style = option->widget ? option->widget->style() : QApplication::style();
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, option->widget) + 1;
        option->text = listEntryText(entries_.entries().value(index.row()), option->fontMetrics,
                                     option->rect.width() - 2 * margin);
    }

private:
    const RecordingList &entries_;
};

// What an empty list can take, where the entries will be; drops on it go
// to the window.
void showEmptyListHint(QListView *list, const RecordingList &entries)
{
    auto *emptyHint = new QLabel(QStringLiteral("「追加」を押すか、MIDI ファイルや\nフォルダーをここにドロップしてください"));
    emptyHint->setObjectName(QStringLiteral("emptyListHint"));
    emptyHint->setAlignment(Qt::AlignCenter);
    emptyHint->setWordWrap(true);
    emptyHint->setForegroundRole(QPalette::PlaceholderText);
    emptyHint->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *hintLayout = new QVBoxLayout(list->viewport());
    hintLayout->setContentsMargins(12, 12, 12, 12);
    hintLayout->addWidget(emptyHint);
    const auto showHint = [&entries, emptyHint] { emptyHint->setVisible(entries.count() == 0); };
    QObject::connect(&entries, &QAbstractItemModel::rowsInserted, emptyHint, showHint);
    QObject::connect(&entries, &QAbstractItemModel::rowsRemoved, emptyHint, showHint);
    QObject::connect(&entries, &QAbstractItemModel::modelReset, emptyHint, showHint);
    showHint();
}

} // namespace

QString listEntryText(const QByteArray &path, const QFontMetrics &metrics, int width)
{
    const qsizetype slash = path.lastIndexOf('/');
    const QString name = displayPath(path.mid(slash + 1));
    if (slash < 0)
        return metrics.elidedText(name, Qt::ElideMiddle, width);
    const QString folder = displayPath(slash == 0 ? QByteArray("/") : path.left(slash));
    const QString opening = name + QStringLiteral(" (");
    const QString closing = QStringLiteral(")");
    const int left = width - metrics.horizontalAdvance(opening + closing);
    if (left < metrics.horizontalAdvance(QStringLiteral("/…/")))
        return metrics.elidedText(name, Qt::ElideMiddle, width);
    return opening + metrics.elidedText(folder, Qt::ElideLeft, left) + closing;
}

ListWindow::ListWindow(RecordingList &list, QWidget *parent)
    : QDialog(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      entries_(list),
      addDialog_(this, FileDialog::Mode::OpenSeveral, midiOpenFilters(), QString(),
                 QStringLiteral("addDialog"))
{
    setObjectName(QStringLiteral("listWindow"));
    setWindowTitle(QStringLiteral("録音リスト"));
    setFont(japaneseUiFont(12));
    setFixedSize(396, 157);
    setModal(true);
    setAcceptDrops(true);

    // Entries fill a 279-pixel column of 12-pixel rows from top to bottom and
    // go on in the next column, reached with the horizontal scroll bar.
    entryList = new QListView(this);
    entryList->setObjectName(QStringLiteral("entryList"));
    entryList->setGeometry(112, 2, 281, 153);
    entryList->setModel(&entries_);
    entryList->setViewMode(QListView::ListMode);
    entryList->setFlow(QListView::TopToBottom);
    entryList->setWrapping(true);
    entryList->setResizeMode(QListView::Adjust);
    entryList->setUniformItemSizes(true);
    entryList->setGridSize(QSize(279, 12));
    entryList->setSelectionMode(QAbstractItemView::SingleSelection);
    entryList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    entryList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    entryList->setFrameShadow(QFrame::Sunken);
    entryList->setItemDelegate(new EntryDelegate(entries_, entryList));

    showEmptyListHint(entryList, entries_);

    addButton = makeButton(this, "addButton", QStringLiteral("追加"), {4, 10, 73, 25});
    moveUpButton = makeButton(this, "moveUpButton", QStringLiteral("↑"), {80, 82, 25, 25});
    moveDownButton = makeButton(this, "moveDownButton", QStringLiteral("↓"), {80, 122, 25, 25});
    clearButton = makeButton(this, "clearButton", QStringLiteral("クリア"), {4, 66, 73, 25});
    okButton = makeButton(this, "okButton", QStringLiteral("OK"), {4, 120, 73, 25});
    deleteButton = makeButton(this, "deleteButton", QStringLiteral("削除"), {4, 38, 73, 25});

    // Tab order: OK, 追加, ↑, ↓, クリア, the list, 削除.
    setTabOrder(okButton, addButton);
    setTabOrder(addButton, moveUpButton);
    setTabOrder(moveUpButton, moveDownButton);
    setTabOrder(moveDownButton, clearButton);
    setTabOrder(clearButton, entryList);
    setTabOrder(entryList, deleteButton);
    okButton->setFocus();

    // The window has no default button: Enter presses the focused button and
    // nothing else. Qt marks one again whenever a button loses the focus.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        if (now && now->window() == this && !qobject_cast<QPushButton *>(now)) {
            for (QPushButton *button : findChildren<QPushButton *>())
                button->setDefault(false);
        }
    });

    connect(addButton, &QPushButton::clicked, this, &ListWindow::addClicked);
    connect(moveUpButton, &QPushButton::clicked, this, &ListWindow::moveUpClicked);
    connect(moveDownButton, &QPushButton::clicked, this, &ListWindow::moveDownClicked);
    connect(clearButton, &QPushButton::clicked, this, &ListWindow::clearClicked);
    connect(okButton, &QPushButton::clicked, this, &ListWindow::okClicked);
    connect(deleteButton, &QPushButton::clicked, this, &ListWindow::deleteClicked);
}

ListWindow::~ListWindow() = default;

int ListWindow::selectedPosition() const
{
    const QModelIndexList selected = entryList->selectionModel()->selectedIndexes();
    return selected.isEmpty() ? -1 : selected.constFirst().row();
}

void ListWindow::selectPosition(int position)
{
    const QModelIndex index = entries_.index(position);
    entryList->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    entryList->scrollTo(index);
}

void ListWindow::addClicked()
{
    runHandler(this, [this] {
        if (!addDialog_.execute())
            return;
        for (const QByteArray &path : addDialog_.fileNames())
            entries_.append(path);
    });
}

void ListWindow::moveUpClicked()
{
    const int i = selectedPosition();
    if (i <= 0)
        return;
    entries_.move(i, i - 1);
    selectPosition(i - 1);
}

void ListWindow::moveDownClicked()
{
    const int i = selectedPosition();
    if (i == -1 || i == entries_.count() - 1)
        return;
    entries_.move(i, i + 1);
    selectPosition(i + 1);
}

void ListWindow::clearClicked()
{
    entries_.clear();
}

void ListWindow::okClicked()
{
    close();
}

void ListWindow::deleteClicked()
{
    entries_.removeAt(selectedPosition());
}

// The window has no cancel button: Escape does not close it. A focused button
// takes Enter itself; one that reaches the window (from the list) does nothing.
void ListWindow::keyPressEvent(QKeyEvent *event)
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

void ListWindow::addDropped(const QList<QByteArray> &paths)
{
    runHandler(this, [this, &paths] {
        QList<QByteArray> added;
        for (const QByteArray &path : paths)
            added += entriesForDroppedPath(path);
        for (const QByteArray &path : added)
            entries_.append(path);
    });
}

void ListWindow::dragEnterEvent(QDragEnterEvent *event)
{
    if (!droppedPaths(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void ListWindow::dragMoveEvent(QDragMoveEvent *event)
{
    if (!droppedPaths(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

// The folders are read, and a failure shown, once the drop has ended: the
// program the files come from waits until the drop returns.
void ListWindow::dropEvent(QDropEvent *event)
{
    const QList<QByteArray> paths = droppedPaths(event->mimeData());
    if (paths.isEmpty())
        return;
    event->acceptProposedAction();
    QMetaObject::invokeMethod(this, [this, paths] { addDropped(paths); }, Qt::QueuedConnection);
}

} // namespace sorvane
