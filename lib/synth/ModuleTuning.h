#pragma once

#include "synth/ModuleMessages.h"

#include <array>

namespace sorvane {

// The tuning a file gives the whole module and each part by system
// exclusive messages (master fine and coarse tuning, GS master tune, key
// shift and scale tuning), as the cents each of the twelve keys of an
// octave lies from equal temperament on a channel. A drum kit keeps its
// keys' pitches through a shift of semitones, as a module's rhythm part
// does; cents move it with the rest.
class ModuleTuning
{
public:
    using Octave = std::array<double, 12>;

    // Takes a tuning message; false for any other.
    bool take(const ModuleMessage &message);
    Octave octave(int channel, bool drums) const;
    bool inTune(int channel, bool drums) const;
    // Whether a channel's tuning would change if it became a drum channel.
    bool shiftsKeys() const { return masterSemitones_ != 0; }

private:
    static constexpr int channels = 16;
    double masterCents_ = 0;
    double masterSemitones_ = 0;
    std::array<Octave, channels> scales_{};
};

} // namespace sorvane
