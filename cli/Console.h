#pragma once

#include "cli/ConversionRun.h"
#include "cli/ShownText.h"

#include <QString>

namespace sorvane {

// The standard error of the command: messages, each on lines of its own,
// and on a terminal one line of progress kept up to date under them with
// carriage returns (never when the standard error is a file or a pipe).
// File names are shown as ShownText shows them, on a terminal or not.
//
// A standard error that goes away (a pipe whose reader ended, the terminal
// of a dropped ssh connection) is written no more, and the run goes on: the
// files are what matters.
class Console
{
public:
    // showProgress: the progress line is wanted (no --quiet); it is drawn
    // only when the standard error is a terminal.
    explicit Console(bool showProgress);

    // The names the messages may hold, as ShownText::addNames().
    void addNames(const QList<QByteArray> &names) { shown_.addNames(names); }

    // Something to know, as it is.
    void message(const QString &text);
    // A file not made, or a run that cannot go on: "sorvane-convert: " and
    // the text, as a command's errors read.
    void error(const QString &text);
    // Where a message names path, it says text instead (the file that stands
    // in for the standard input is named as the user gave it).
    void addStandIn(const QByteArray &path, const QString &text) { shown_.addStandIn(path, text); }
    void progress(const ConversionRun::Status &status);
    // The last state of the progress line stays, and the cursor goes below it.
    void finish();

    // The line as it is drawn, at most columns wide (in terminal cells).
    static QString progressLine(const ConversionRun::Status &status, int columns);

private:
    void write(const QString &text);
    void clearLine();

    ShownText shown_;
    bool progressShown_ = false;    // a progress line is on the screen now
    bool drawProgress_ = false;
    bool streamGone_ = false;       // a write failed: nobody reads any more
};

} // namespace sorvane
