#pragma once

#include "support/WavAnalysis.h"

#include <QString>
#include <cstdint>

namespace sorvane {

// Writes 16-bit PCM WAV; returns false when it cannot.
bool writeWavFile(const QString &path, const WavContents &audio);

// How a recording compares with the reference of what was played.
struct TakeFigures
{
    QString error;                  // empty when the figures below hold

    int64_t offsetFrames = 0;       // recording frame = reference frame + offset
    bool offsetExact = false;       // found by exact matching, not correlation

    double residualRms = 0;         // LSB, over every sample of the reference
    double residualMax = 0;         // LSB
    double identical = 0;           // fraction of samples equal to the reference

    int dropouts = 0;               // runs of >= 32 digitally silent frames where the reference is not
    int checkedSeconds = 0;         // seconds of the reference with sound, aligned one by one
    int misalignedSeconds = 0;      // of those, aligned at another offset than the first
    double maxShiftMs = 0;          // the largest such difference
    double endShiftMs = 0;          // how much later than the leading offset puts it the last sound comes

    double startMs = 0;             // silence before the first sound (above -60 dBFS)
    double referenceStartMs = 0;    // the same in the reference
    double startLostMs = 0;         // sound of the reference from before the recording began

    bool tailKept = false;          // the last sound of the reference is in the recording
    double tailMissingMs = 0;       // how much of it is not
    double silenceAfterTail = 0;    // seconds below -60 dBFS after the last sound

    double recordedSeconds = 0;
    double referenceSeconds = 0;
};

TakeFigures compareTake(const WavContents &reference, const WavContents &recording);

} // namespace sorvane
