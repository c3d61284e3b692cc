#include "synth/ModulationDepth.h"

namespace sorvane {

namespace {

constexpr int modulationWheel = 1;
constexpr int dataEntryMsb = 6;
constexpr int dataEntryLsb = 38;
constexpr int nrpnLsb = 98;
constexpr int nrpnMsb = 99;
constexpr int rpnLsb = 100;
constexpr int rpnMsb = 101;
constexpr int resetAllControllers = 121;

} // namespace

void ModulationDepth::reset()
{
    channels_.fill(Channel());
}

std::optional<double> ModulationDepth::controller(int channelNumber, int number, int value)
{
    Channel &channel = channels_[size_t(channelNumber)];
    switch (number) {
    case rpnMsb:
        channel.rpnMsb = value;
        channel.nrpn = false;
        return std::nullopt;
    case rpnLsb:
        channel.rpnLsb = value;
        channel.nrpn = false;
        return std::nullopt;
    case nrpnMsb:
    case nrpnLsb:
        channel.nrpn = true;
        return std::nullopt;
    case resetAllControllers:
        // The wheel goes back to 0 and no parameter stays selected; the
        // range is kept, as GM2 asks.
        channel.rpnMsb = channel.rpnLsb = 127;
        channel.wheel = 0;
        break;
    case dataEntryMsb:
    case dataEntryLsb:
        if (channel.nrpn || channel.rpnMsb != 0 || channel.rpnLsb != 5)
            return std::nullopt;
        (number == dataEntryMsb ? channel.rangeMsb : channel.rangeLsb) = value;
        // The MSB in semitones, the LSB in 128ths of one.
        channel.cents = channel.rangeMsb * 100.0 + channel.rangeLsb * 100.0 / 128.0;
        break;
    case modulationWheel:
        channel.wheel = value;
        break;
    default:
        return std::nullopt;
    }
    // FluidSynth's modulator scales a controller by 1/128.
    const double offset = (channel.cents - defaultCents) * channel.wheel / 128.0;
    if (offset == channel.offset)
        return std::nullopt;
    channel.offset = offset;
    return offset;
}

} // namespace sorvane
