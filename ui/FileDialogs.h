#pragma once

#include <QByteArray>
#include <QString>

class QFileDialog;
class QWidget;

// A standard open or save dialog that remembers, within the run, the name and
// the file type of its last confirmed use and opens with them again.
// Filters are given as "description|pattern|description|pattern…"; each
// description is shown exactly as written.
class FileDialog
{
public:
    enum class Mode { Open, Save };

    FileDialog(QWidget *parent, Mode mode, const QString &filters, const QString &defaultSuffix,
               const QString &objectName);
    ~FileDialog();

    FileDialog(const FileDialog &) = delete;
    FileDialog &operator=(const FileDialog &) = delete;

    // Shows the dialog modally; true when the user confirmed a name.
    bool execute();
    // The full path of the last confirmed name, as the file system's bytes.
    QByteArray fileName() const;

private:
    QFileDialog *dialog_;
    QString fileName_;
    int nameFilter_ = 0;   // position in the dialog's list of file types
};
