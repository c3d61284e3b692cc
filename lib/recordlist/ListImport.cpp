#include "recordlist/ListImport.h"
#include "core/Descriptor.h"

#include "core/UserError.h"
#include "core/WholeFile.h"

#include <QCoreApplication>
#include <QSet>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace sorvane {

namespace {

// The extensions that openMusic() plays.
constexpr const char *midiExtensions[] = {"mid", "midi", "kar", "rmi"};

// Far beyond any list a user keeps (a hundred thousand long paths); a file
// picked by mistake is refused before it fills the memory.
constexpr off_t maxListBytes = 64 * 1024 * 1024;

bool isMidiName(const QByteArray &name)
{
    const int dot = name.lastIndexOf('.');
    if (dot < 0)
        return false;
    const QByteArray extension = name.mid(dot + 1).toLower();
    return std::any_of(std::begin(midiExtensions), std::end(midiExtensions),
                       [&extension](const char *known) { return extension == known; });
}

// Name order as a file manager shows it for plain names: letters without
// regard to case, the bytes deciding between names that differ only in case.
bool nameBefore(const QByteArray &a, const QByteArray &b)
{
    const int folded = qstricmp(a.constData(), b.constData());
    return folded != 0 ? folded < 0 : a < b;
}

QByteArray joined(const QByteArray &folder, const QByteArray &name)
{
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

struct DirCloser
{
    void operator()(DIR *dir) const { ::closedir(dir); }
};

class FolderScan
{
public:
    QList<QByteArray> files;

    void scan(const QByteArray &folder)
    {
        struct stat info;
        if (::stat(folder.constData(), &info) != 0)
            throw cannotRead(folder, errno);
        // A link back up the tree would otherwise be followed for ever.
        if (visited_.contains({quint64(info.st_dev), quint64(info.st_ino)}))
            return;
        visited_.insert({quint64(info.st_dev), quint64(info.st_ino)});

        for (const QByteArray &name : sortedNames(folder)) {
            const QByteArray path = joined(folder, name);
            struct stat entry;
            // An entry that cannot be looked at (a dangling link) is taken
            // by its name; its take reports it.
            if (::stat(path.constData(), &entry) == 0 && S_ISDIR(entry.st_mode))
                scan(path);
            else if (isMidiName(name))
                files.append(path);
        }
    }

private:
    static UserError cannotRead(const QByteArray &folder, int error)
    {
        return UserError(QCoreApplication::translate("ListImport", "フォルダ %1 を読み込めません (%2)").arg(displayPath(folder), systemReason(error)));
    }

    static QList<QByteArray> sortedNames(const QByteArray &folder)
    {
        const std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.constData()));
        if (!dir)
            throw cannotRead(folder, errno);
        QList<QByteArray> names;
        for (;;) {
            errno = 0;
            const dirent *entry = ::readdir(dir.get());
            if (!entry) {
                if (errno != 0)
                    throw cannotRead(folder, errno);
                break;
            }
            const QByteArray name(entry->d_name);
            if (name != "." && name != "..")
                names.append(name);
        }
        std::sort(names.begin(), names.end(), nameBefore);
        return names;
    }

    QSet<QPair<quint64, quint64>> visited_;   // device and inode of each folder read
};

} // namespace

QList<QByteArray> entriesForDroppedPath(const QByteArray &path)
{
    struct stat info;
    if (::stat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode))
        return midiFilesInFolder(path);
    return {path};
}

QList<QByteArray> midiFilesInFolder(const QByteArray &folder)
{
    FolderScan scan;
    scan.scan(folder);
    return scan.files;
}

QList<QByteArray> readListText(const QByteArray &path)
{
    auto cannotRead = [&path](int error) {
        if (error == ENOENT)
            return UserError(QCoreApplication::translate("ListImport", "ファイル %1 が見つかりません").arg(displayPath(path)));
        return UserError(QCoreApplication::translate("ListImport", "ファイル %1 を読み込めません (%2)").arg(displayPath(path), systemReason(error)));
    };
    auto notAList = [&path](const QString &why) {
        return UserError(QCoreApplication::translate("ListImport", "ファイル %1 は録音リストとして読み込めません: %2").arg(displayPath(path), why));
    };

    const WholeFile file = readWholeFile(path, maxListBytes);
    switch (file.problem) {
    case WholeFile::Problem::None:
        break;
    case WholeFile::Problem::System:
        throw cannotRead(file.error);
    case WholeFile::Problem::NotRegular:
        throw notAList(QCoreApplication::translate("ListImport", "通常のファイルではありません"));
    case WholeFile::Problem::TooLarge:
        throw notAList(QCoreApplication::translate("ListImport", "大きすぎます"));
    }
    const QByteArray &text = file.bytes;
    // The system would take a path only up to its first NUL: the take would
    // record another file than the one the list shows.
    if (text.contains('\0'))
        throw notAList(QCoreApplication::translate("ListImport", "NUL 文字を含んでいます"));

    QList<QByteArray> entries;
    for (QByteArray line : text.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (!line.isEmpty())
            entries.append(line);
    }
    return entries;
}

} // namespace sorvane
