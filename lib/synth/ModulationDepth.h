#pragma once

#include <array>
#include <optional>

namespace sorvane {

// RPN 5, the modulation depth range: how far the modulation wheel sends a
// channel's pitch with its vibrato, at its top. FluidSynth 2.3 knows only
// its default modulator (the wheel to the vibrato's pitch, 50 cents at the
// top); a range of another width is played as an offset of that
// generator, the wheel's share of the difference, kept as the wheel moves.
class ModulationDepth
{
public:
    ModulationDepth() { reset(); }
    void reset();
    // A controller on a channel; the channel's new offset of the vibrato's
    // pitch, in cents, when it changes.
    std::optional<double> controller(int channel, int number, int value);

    static constexpr double defaultCents = 50;     // GM2's and FluidSynth's

private:
    struct Channel
    {
        int rpnMsb = 127, rpnLsb = 127;     // none selected
        bool nrpn = false;
        int rangeMsb = 0, rangeLsb = 0;
        double cents = defaultCents;
        int wheel = 0;
        double offset = 0;
    };
    static constexpr int channels = 16;
    std::array<Channel, channels> channels_;
};

} // namespace sorvane
