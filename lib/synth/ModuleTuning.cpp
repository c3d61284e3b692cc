/*
 * Keeps the latest master and scale tunings apart and adds them up only when a channel's tuning is
 * asked for. The order of different kinds of message therefore does not matter, and a later one of
 * the same kind replaces the earlier.
 */
#include "synth/ModuleTuning.h"

namespace sorvane {

bool ModuleTuning::take(const ModuleMessage &message)
{
    switch (message.kind) {
    case ModuleMessage::Kind::MasterCents:
        masterCents_ = message.amount;
        return true;
    case ModuleMessage::Kind::MasterSemitones:
        masterSemitones_ = message.amount;
        return true;
    case ModuleMessage::Kind::ScaleTuning:
        for (int key = message.firstKey; key < message.firstKey + message.count; ++key)
            scales_[size_t(message.channel)][size_t(key)] = message.scale[size_t(key)];
        return true;
    case ModuleMessage::Kind::RhythmPart:
    case ModuleMessage::Kind::Other:
        break;
    }
    return false;
}

ModuleTuning::Octave ModuleTuning::octave(int channel, bool drums) const
{
    Octave octave = scales_[size_t(channel)];
    // With 25 cents and a shift of -2 semitones, a melodic channel moves by -175 cents, a drum
    // channel by 25.
    const double shift = masterCents_ + (drums ? 0 : 100 * masterSemitones_);
    for (double &key : octave)
        key += shift;
    return octave;
}

bool ModuleTuning::inTune(int channel, bool drums) const
{
    for (double key : octave(channel, drums))
        if (key != 0)
            return false;
    return true;
}

} // namespace sorvane
