#pragma once

#include "BenchRuns.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace sorvane {

// The runs of one case through one pipeline on one server, idle or loaded.
struct Row
{
    QString serverKey, serverLabel;     // pulseaudio / PulseAudio, pipewire / PipeWire
    QString caseKey, caseLabel;
    Pipeline pipeline;
    bool loaded;
    std::vector<Run> runs;
};

struct ReportSettings
{
    QString out;
    QString title;
    int runs = 1;
    double shortTake = 0, longTake = 0;
    double elapsedSeconds = 0;
    QStringList serverLabels;       // the servers with rows, in order
    QStringList notes;              // servers that could not be run, and why
};

// Writes results.md, results.csv and the plot data into settings.out.
void writeReport(const ReportSettings &settings, const std::vector<Row> &rows);

QString loadName(bool loaded);

} // namespace sorvane
