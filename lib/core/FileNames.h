#pragma once

#include <QByteArray>
#include <QList>
#include <initializer_list>

namespace sorvane {

// What a file is taken for is chosen by its extension (compared without
// case), as it always has been. Throws UserError naming the file when its
// extension is none of known.
void requireExtension(const QByteArray &path, std::initializer_list<const char *> known);
void requireExtension(const QByteArray &path, const QList<QByteArray> &known);

} // namespace sorvane
