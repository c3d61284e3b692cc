#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class QFileDialog;
class QMimeData;
class QWidget;

namespace sorvane {

// The open dialogs' one type of file: every MIDI file a take plays (the
// patterns match in any case).
inline QString midiOpenFilters()
{
    return QStringLiteral("midiファイル(*.mid)|*.mid;*.midi;*.kar;*.rmi");
}

// A standard open or save dialog that remembers, within the run, the name and
// the file type of its last confirmed use and opens with them again, in the
// folder of that name, the name selected so that typing replaces it.
// Filters are given as "description|pattern|description|pattern…"; each
// description is shown exactly as written.
class FileDialog
{
public:
    // OpenSeveral takes one or more names at once; like Open, it returns a
    // typed name of a file that is not there as it stands.
    enum class Mode { Open, OpenSeveral, Save };

    FileDialog(QWidget *parent, Mode mode, const QString &filters, const QString &defaultSuffix,
               const QString &objectName);
    ~FileDialog();

    FileDialog(const FileDialog &) = delete;
    FileDialog &operator=(const FileDialog &) = delete;

    // Other file types and extension, for a save dialog whose kind of file
    // the user changed; the remembered name takes the new extension.
    void setFilters(const QString &filters, const QString &defaultSuffix);

    // The folder the dialog opens in as long as it has no name of its own
    // (the file system's bytes); without one it opens in the current folder.
    void setStartFolder(const QByteArray &folder);

    // Shows the dialog modally; true when the user confirmed a name.
    bool execute();
    // The full path of the last confirmed name, as the file system's bytes.
    QByteArray fileName() const;
    // Every name of the last confirmed use, in the order the dialog gives them.
    QList<QByteArray> fileNames() const;

private:
    QFileDialog *dialog_;
    QStringList fileNames_;
    QString startFolder_;
    int nameFilter_ = 0;   // position in the dialog's list of file types
};

// The local files and folders of a drag, each as the file system's bytes, in
// the order of the drag; anything that is not a local file is left out.
QList<QByteArray> droppedPaths(const QMimeData *data);

} // namespace sorvane
