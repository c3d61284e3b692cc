#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace sorvane {

// The system exclusive messages the synthesiser acts on itself, read from a
// payload without its F0 and F7. Sorvane plays one file for one module, so
// a message is taken whatever device it names.
struct ModuleMessage
{
    enum class Kind {
        Other,              // for FluidSynth, or for nobody
        RhythmPart,         // GS "use for rhythm part": channel, drums
        MasterCents,        // universal master fine tuning, GS master tune: cents
        MasterSemitones,    // universal master coarse tuning, GS master key shift: semitones
        ScaleTuning,        // GS scale tuning of a part: channel, scale from firstKey
    };
    Kind kind = Kind::Other;
    int channel = -1;           // from 0
    bool drums = false;
    double amount = 0;          // cents or semitones, 0 the module's own tuning
    // GS scale tuning: cents from equal temperament of C, C#, … B; a message
    // may set some of them, from firstKey (0 for C) on, count of them.
    std::array<double, 12> scale{};
    int firstKey = 0;
    int count = 0;
};

ModuleMessage readModuleMessage(const uint8_t *data, size_t size);

// A GS data set (Roland, device 0x10 to 0x1F or 0x7F, GS, DT1) or an XG message
// (Yamaha, device 0x1n, XG), which FluidSynth hears from its own device only.
bool isGsDataSet(const uint8_t *data, size_t size);
bool isXgMessage(const uint8_t *data, size_t size);

} // namespace sorvane
