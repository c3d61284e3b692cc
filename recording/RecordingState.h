#pragma once

#include <QByteArray>
#include <cstdint>

// The recording state of the run: one record, held for the whole run.
struct RecordingState
{
    bool batchActive = false;       // a batch has been started in this run; never cleared
    int32_t takeIndex = 0;          // list position of the entry being recorded
    int32_t elapsedMinutes = 0;     // not wrapped into hours
    int32_t elapsedSeconds = 0;     // 0 to 59
    QByteArray outputPath;          // WAV path of the current batch take
};
