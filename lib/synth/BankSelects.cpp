/*
 * Remembers the bank select controllers of each channel and turns them into a bank when a program
 * change comes. The style decides which values are stored and whether a program change yields a
 * bank at all. Channels count from 0 and index the arrays directly.
 */
#include "synth/BankSelects.h"

#include "synth/Synthesizer.h"

namespace sorvane {

namespace {

constexpr int bankSelectMsb = 0;
constexpr int bankSelectLsb = 32;
constexpr int drumChannel = 9;

} // namespace

void BankSelects::reset()
{
    lsb_.fill(0);
    msb_.fill(style_ == BankSelectStyle::Gm2 ? gm2MelodicMsb : 0);
    if (style_ == BankSelectStyle::Gm2)
        msb_[drumChannel] = gm2DrumMsb;
    else if (style_ == BankSelectStyle::Xg)
        msb_[drumChannel] = 127;
}

bool BankSelects::controller(int channel, int number, int value)
{
    if (number != bankSelectMsb && number != bankSelectLsb)
        return true;
    if (style_ == BankSelectStyle::Gm2) {
        // The LSB is stored whatever its value, but an MSB other than the two GM2 ones leaves the
        // earlier one in force.
        if (number == bankSelectLsb)
            lsb_[size_t(channel)] = value;
        else if (value == gm2DrumMsb || value == gm2MelodicMsb)
            msb_[size_t(channel)] = value;
        return false;
    }
    if (style_ == BankSelectStyle::Xg && number == bankSelectMsb)
        msb_[size_t(channel)] = value;
    return true;
}

std::optional<BankSelects::Bank> BankSelects::atProgramChange(int channel) const
{
    const int msb = msb_[size_t(channel)];
    switch (style_) {
    case BankSelectStyle::Gm2:
        // The stored LSB plays no part for drums; it selects only among melodic banks.
        if (msb == gm2DrumMsb)
            return Bank{true, Synthesizer::drumBank};
        return Bank{false, lsb_[size_t(channel)]};
    case BankSelectStyle::Xg:
        if (msb == xgEffectsMsb)
            return Bank{false, xgEffectsMsb};
        if (msb == xgEffectKitsMsb)
            return Bank{true, xgEffectKitsMsb};
        break;
    case BankSelectStyle::Gm:
    case BankSelectStyle::Gs:
        break;
    }
    // No bank is chosen here for GM, GS and the remaining XG values.
    return std::nullopt;
}

} // namespace sorvane
