#pragma once

#include "cli/OwnerMark.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace sorvane {

// The private temporary folder (TMPDIR) in which the file of "-" or of
// "-o -" lies for the length of a run: "sorvane-convert-stdin-XXXXXX" or
// "sorvane-convert-stdout-XXXXXX", removed with the object, and marked as
// this run's (OwnerMark) so that the next start removes it when the run was
// killed outright.
class StreamFolder
{
public:
    enum class Stream { Input, Output };

    // Throws UserError when no temporary folder can be made.
    explicit StreamFolder(Stream stream);

    // The path of the stream's file in it, by its name.
    QByteArray filePath(const QString &name) const;

    // The name of the copy of standard input.
    static constexpr char inputFileName[] = "標準入力.mid";

    // Removes the folders that runs of this user on this machine left when
    // they were killed: only a folder (never a link) of the user's own,
    // private, of such a name, whose mark no live program holds, and that
    // holds nothing but the mark and, for "-", its copy (a take's file goes
    // first, through its record: see recoverAbandonedTakes). Returns what
    // the user should hear of: such a folder left because it holds
    // anything else, or that could not be removed; the paths those texts
    // name are added to named.
    static QStringList removeFoldersOfKilledRuns(QList<QByteArray> &named);

private:
    QTemporaryDir folder_;
    std::unique_ptr<OwnerMark> mark_;   // released before the folder goes
};

} // namespace sorvane
