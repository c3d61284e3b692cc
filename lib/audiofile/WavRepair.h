#pragma once

#include <QString>
#include <cstdint>

namespace sorvane {

// What repairWavSizes() found: the frames the file holds, or the reason it
// is not a WAV file that can be mended (frames is then -1).
struct WavRepair
{
    int64_t frames = -1;
    QString problem;
};

// Makes the RIFF and data sizes of the WAV (or RF64) file open at fd agree
// with its length, cutting a last partial frame, and syncs it: what a
// program killed in a take left is then a valid file of all it wrote.
WavRepair repairWavSizes(int fd);

} // namespace sorvane
