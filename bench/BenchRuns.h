#pragma once

#include "Analysis.h"
#include "Spawn.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace sorvane {

// The ways a take is recorded: the program with either source, and the
// naive pipeline for comparison.
enum class Pipeline { Synthesizer, Device, Naive };
const char *pipelineName(Pipeline p);
const char *pipelineKey(Pipeline p);

// The MIDI files of one case and their offline renders.
struct BenchCase
{
    QString key;            // short, long, batch
    QString label;
    QStringList midiPaths;  // one, or one per batch entry
    std::vector<WavContents> references;

    bool isBatch() const { return midiPaths.size() > 1; }
    double seconds() const;
};

// What one run of a case gave.
struct Run
{
    bool ok = false;
    QString error;
    std::vector<TakeFigures> takes;     // one, or one per batch entry
    double cpuPerSecond = 0;            // CPU seconds per second of recorded audio
    double peakRssMiB = 0;              // of the recording process(es)
    std::vector<double> startCallMs;    // how long each take's start() took
    std::vector<double> saveMs;         // end of the music -> file at its name
    std::vector<double> finishedMs;     // end of the music -> finished()
    std::vector<double> gapsMs;         // batch: previous finished() -> next start() returned
    std::vector<double> audibleGapsMs;  // batch: previous last sound -> next first sound
    std::vector<RssSample> rss;
};

// Runs one case through a pipeline; the program's runs in processes of their
// own (bin: the folder of the bench executables), recordings under base.
Run runCase(Pipeline pipeline, const QString &bin, const BenchCase &c, const QString &base);

// One recording against the render of its MIDI file.
TakeFigures analyse(const QString &wav, const WavContents &reference);

QString describe(const Run &run);
QString fmt(double v, int decimals);
double median(std::vector<double> v);
double maximum(const std::vector<double> &v);
QString readText(const QString &path);

} // namespace sorvane
