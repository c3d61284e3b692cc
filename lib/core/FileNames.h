#pragma once

#include <QByteArray>
#include <QList>
#include <initializer_list>

namespace sorvane {

// The format of a file to make is chosen by its extension (compared without
// case). Throws UserError naming the file and the extensions known when its
// extension is none of known. (A file to read is judged by what it holds.)
void requireExtension(const QByteArray &path, std::initializer_list<const char *> known);
void requireExtension(const QByteArray &path, const QList<QByteArray> &known);

// Whether anything stands at path, a link to nowhere included (lstat): a
// file the user has, which is not to be replaced unasked.
bool pathExists(const QByteArray &path);

} // namespace sorvane
