#pragma once

#include "cli/ConversionRun.h"

#include <QString>

// The standard error of the command: messages, each on lines of its own,
// and on a terminal one line of progress kept up to date under them with
// carriage returns (never when the standard error is a file or a pipe).
class Console
{
public:
    // showProgress: the progress line is wanted (no --quiet); it is drawn
    // only when the standard error is a terminal.
    explicit Console(bool showProgress);

    void message(const QString &text);
    void progress(const ConversionRun::Status &status);
    // The last state of the progress line stays, and the cursor goes below it.
    void finish();

    // The line as it is drawn, at most columns wide (in terminal cells).
    static QString progressLine(const ConversionRun::Status &status, int columns);

private:
    void write(const QString &text);
    void clearLine();

    bool progressShown_ = false;    // a progress line is on the screen now
    bool drawProgress_ = false;
};
