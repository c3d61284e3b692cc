#include "ui/FileDialogs.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMimeData>
#include <QUrl>
#include <QStringList>
#include <QTimer>
#include <algorithm>

namespace sorvane {

namespace {

// "desc|*.mid|all|*.*" becomes Qt's "desc (*.mid)" list; the pattern part is
// hidden in the dialog, which then shows each description as written.
QStringList qtNameFilters(const QString &filters)
{
    const QStringList parts = filters.split(QLatin1Char('|'));
    QStringList result;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString pattern = parts.at(i + 1);
        pattern.replace(QStringLiteral("*.*"), QStringLiteral("*"));
        pattern.replace(QLatin1Char(';'), QLatin1Char(' '));
        result << parts.at(i) + QStringLiteral(" (") + pattern + QLatin1Char(')');
    }
    return result;
}

// With the pattern part hidden, selectedNameFilter() returns only the shown
// description, which selectNameFilter() does not take back: the position in
// the list is what is remembered.
int nameFilterIndex(const QStringList &filters, const QString &selected)
{
    for (int i = 0; i < filters.size(); ++i) {
        const QString &filter = filters.at(i);
        const QString shown = filter.left(filter.lastIndexOf(QStringLiteral(" (")));
        if (selected == filter || selected == shown)
            return i;
    }
    return -1;
}

// A closed dialog takes everything it showed with it. The name completion's
// list is a window of its own that outlives an Enter pressed while it shows,
// and would open again when a folder listing arrives late: its completer
// loses the name field until the dialog opens again.
void closeLeftovers(QFileDialog *dialog)
{
    for (QCompleter *completer : dialog->findChildren<QCompleter *>())
        completer->setWidget(nullptr);   // hides the list too
    for (QWidget *window : QApplication::topLevelWidgets()) {
        for (QWidget *owner = window->parentWidget(); owner; owner = owner->parentWidget()) {
            if (owner == dialog) {
                window->hide();
                break;
            }
        }
    }
}

void restoreCompletion(QFileDialog *dialog)
{
    for (QLineEdit *edit : dialog->findChildren<QLineEdit *>()) {
        if (QCompleter *completer = edit->completer(); completer && !completer->widget())
            completer->setWidget(edit);
    }
}

// Qt's dialog for several files refuses a typed name of a file that is not
// there, where the one-file dialog returns it, and of names typed together it
// keeps only those it finds: such names are returned as typed here. Names of
// folders still open them, and names that all exist take Qt's own path.
class SeveralFilesDialog : public QFileDialog
{
public:
    using QFileDialog::QFileDialog;

    // The names of the last acceptance, in the order the dialog gives them.
    QStringList names() const { return typedNames_.isEmpty() ? selectedFiles() : typedNames_; }

    void accept() override
    {
        typedNames_.clear();
        const QStringList typed = typedNames();
        const bool allExist = std::all_of(typed.begin(), typed.end(),
                                          [](const QString &name) { return QFileInfo::exists(name); });
        if (typed.isEmpty() || allExist) {
            QFileDialog::accept();
            return;
        }
        typedNames_ = typed;
        QDialog::accept();
    }

private:
    // The name field as Qt reads it: one name, or several each in quotes;
    // a relative name is in the folder shown.
    QStringList typedNames() const
    {
        const auto *edit = findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        const QString text = edit ? edit->text() : QString();
        QStringList names;
        if (!text.contains(QLatin1Char('"'))) {
            names << text;
        } else {
            const QStringList parts = text.split(QLatin1Char('"'));
            for (int i = 1; i < parts.size(); i += 2)
                names << parts.at(i);
        }
        QStringList paths;
        for (const QString &name : names) {
            if (!name.isEmpty())
                paths << QDir(directory()).absoluteFilePath(name);
        }
        return paths;
    }

    QStringList typedNames_;   // set when Qt's own acceptance was bypassed
};

} // namespace

FileDialog::FileDialog(QWidget *parent, Mode mode, const QString &filters, const QString &defaultSuffix,
                       const QString &objectName)
    : dialog_(mode == Mode::OpenSeveral ? new SeveralFilesDialog(parent) : new QFileDialog(parent))
{
    dialog_->setObjectName(objectName);
    dialog_->setOption(QFileDialog::DontUseNativeDialog);
    dialog_->setOption(QFileDialog::HideNameFilterDetails);
    dialog_->setAcceptMode(mode == Mode::Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // No mode demands that the file exist: a typed name is returned as is
    // (SeveralFilesDialog sees to that for several).
    dialog_->setFileMode(mode == Mode::OpenSeveral ? QFileDialog::ExistingFiles : QFileDialog::AnyFile);
    dialog_->setNameFilters(qtNameFilters(filters));
    dialog_->setDefaultSuffix(defaultSuffix);
    QObject::connect(dialog_, &QDialog::finished, dialog_, [dialog = dialog_] { closeLeftovers(dialog); });
}

FileDialog::~FileDialog() = default;   // the parent widget owns dialog_

void FileDialog::setFilters(const QString &filters, const QString &defaultSuffix)
{
    const QString oldEnding = QLatin1Char('.') + dialog_->defaultSuffix();
    if (fileNames_.size() == 1 && !dialog_->defaultSuffix().isEmpty() && !defaultSuffix.isEmpty()
        && fileNames_.constFirst().endsWith(oldEnding, Qt::CaseInsensitive)) {
        QString &name = fileNames_.first();
        name = name.left(name.size() - oldEnding.size()) + QLatin1Char('.') + defaultSuffix;
    }
    dialog_->setNameFilters(qtNameFilters(filters));
    dialog_->setDefaultSuffix(defaultSuffix);
}

void FileDialog::setStartFolder(const QByteArray &folder)
{
    startFolder_ = QFile::decodeName(folder);
}

bool FileDialog::execute()
{
    const QStringList filters = dialog_->nameFilters();
    if (!filters.isEmpty())
        dialog_->selectNameFilter(filters.value(nameFilter_, filters.constFirst()));
    if (fileNames_.isEmpty() && !startFolder_.isEmpty())
        dialog_->setDirectory(startFolder_);
    dialog_->selectFile(fileNames_.value(0));
    restoreCompletion(dialog_);
    // Once the dialog shows: the name it opens with is selected, so that a
    // name typed replaces it rather than being added to its end.
    QTimer::singleShot(0, dialog_, [dialog = dialog_] {
        if (auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
            edit->selectAll();
    });
    if (dialog_->exec() != QDialog::Accepted || dialog_->selectedFiles().isEmpty())
        return false;
    auto *several = dynamic_cast<SeveralFilesDialog *>(dialog_);
    fileNames_ = several ? several->names() : dialog_->selectedFiles();
    nameFilter_ = qMax(0, nameFilterIndex(filters, dialog_->selectedNameFilter()));
    return true;
}

QByteArray FileDialog::fileName() const
{
    return QFile::encodeName(fileNames_.value(0));
}

QList<QByteArray> FileDialog::fileNames() const
{
    QList<QByteArray> names;
    for (const QString &name : fileNames_)
        names.append(QFile::encodeName(name));
    return names;
}

QList<QByteArray> droppedPaths(const QMimeData *data)
{
    QList<QByteArray> paths;
    if (!data || !data->hasUrls())
        return paths;
    for (const QUrl &url : data->urls()) {
        if (url.isLocalFile())
            paths.append(QFile::encodeName(url.toLocalFile()));
    }
    return paths;
}

} // namespace sorvane
