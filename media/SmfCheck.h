#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

// What the sequencer needs to know of a Standard MIDI File before it plays it.
struct SmfInfo
{
    int format = 0;
    int trackCount = 0;
    int ticksPerQuarter = 0;
    int eventCount = 0;       // channel and meta events over all tracks
};

// Checks a whole Standard MIDI File held in memory: header chunk, metrical
// timing, every track chunk complete and every event well formed. FluidSynth
// accepts almost anything and fails silently later, so files are checked here
// first. Returns the problem as a Japanese phrase, or the file's particulars.
struct SmfCheckResult
{
    std::optional<SmfInfo> info;
    QString problem;        // empty when info is set
};

SmfCheckResult checkStandardMidiFile(const QByteArray &bytes);
