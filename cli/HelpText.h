#pragma once

#include <QString>

namespace sorvane {

// --help: the options of a run, then the settings table's, each option's
// text wrapped to 80 columns of a terminal (a Japanese character takes two).
QString helpText();
// The short reminder printed with a usage error.
QString usageText();

// The columns text takes on a terminal.
int displayWidth(const QString &text);
// text broken into lines of at most width columns, between words or
// between Japanese characters.
QStringList wrappedLines(const QString &text, int width);

} // namespace sorvane
