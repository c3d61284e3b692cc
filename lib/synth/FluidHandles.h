#pragma once

// The owners of FluidSynth's handles: one deleter for each, used wherever
// one is made.

#include <fluidsynth.h>

#include <memory>

namespace sorvane {

struct FluidSettingsDeleter
{
    void operator()(fluid_settings_t *settings) const { delete_fluid_settings(settings); }
};

struct FluidSynthDeleter
{
    void operator()(fluid_synth_t *synth) const { delete_fluid_synth(synth); }
};

using FluidSettings = std::unique_ptr<fluid_settings_t, FluidSettingsDeleter>;
using FluidSynth = std::unique_ptr<fluid_synth_t, FluidSynthDeleter>;

} // namespace sorvane
