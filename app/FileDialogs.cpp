#include "app/FileDialogs.h"

#include <QFile>
#include <QFileDialog>
#include <QStringList>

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

} // namespace

FileDialog::FileDialog(QWidget *parent, Mode mode, const QString &filters, const QString &defaultSuffix,
                       const QString &objectName)
    : dialog_(new QFileDialog(parent))
{
    dialog_->setObjectName(objectName);
    dialog_->setOption(QFileDialog::DontUseNativeDialog);
    dialog_->setOption(QFileDialog::HideNameFilterDetails);
    dialog_->setAcceptMode(mode == Mode::Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // No option demands that the file exist: a typed name is returned as is.
    dialog_->setFileMode(QFileDialog::AnyFile);
    dialog_->setNameFilters(qtNameFilters(filters));
    dialog_->setDefaultSuffix(defaultSuffix);
    nameFilter_ = dialog_->nameFilters().value(0);
}

FileDialog::~FileDialog() = default;   // the parent widget owns dialog_

bool FileDialog::execute()
{
    dialog_->selectNameFilter(nameFilter_);
    dialog_->selectFile(fileName_);
    if (dialog_->exec() != QDialog::Accepted || dialog_->selectedFiles().isEmpty())
        return false;
    fileName_ = dialog_->selectedFiles().constFirst();
    nameFilter_ = dialog_->selectedNameFilter();
    return true;
}

QByteArray FileDialog::fileName() const
{
    return QFile::encodeName(fileName_);
}
