#include "synth/ModuleMessages.h"

namespace sorvane {

namespace {

// A GS part's channel from the part digit of its address: parts 1 to 9 are
// channels 1 to 9, part 0 channel 10, parts A to F channels 11 to 16.
// Counted from 0.
int channelOfPart(uint8_t addressByte)
{
    const int part = addressByte & 0x0F;
    return part == 0 ? 9 : part <= 9 ? part - 1 : part;
}

// Universal real-time device control (7F, device, 04, …): master fine
// tuning (03, 14 bits, 0x2000 in tune, ±100 cents) and master coarse tuning
// (04, the MSB in semitones from 0x40; the LSB is unused).
ModuleMessage universalTuning(const uint8_t *d, size_t size)
{
    ModuleMessage message;
    if (size < 6 || d[0] != 0x7F || d[2] != 0x04 || (d[4] & 0x80) || (d[5] & 0x80))
        return message;
    if (d[3] == 0x03) {
        message.kind = ModuleMessage::Kind::MasterCents;
        message.amount = ((d[5] << 7 | d[4]) - 8192) * 100.0 / 8192.0;
    } else if (d[3] == 0x04) {
        message.kind = ModuleMessage::Kind::MasterSemitones;
        message.amount = d[5] - 64;
    }
    return message;
}

// GS parameters at 40 00 xx (the system) and 40 1x xx (part x). The data
// bytes run from d[7] to the checksum, which is not checked: a module that
// took a bad one would say so on its display, not play otherwise.
ModuleMessage gsParameter(const uint8_t *d, size_t size)
{
    ModuleMessage message;
    if (!isGsDataSet(d, size) || size < 9 || d[4] != 0x40)
        return message;
    const uint8_t *data = d + 7;
    const size_t dataSize = size - 8;
    for (size_t i = 0; i < dataSize; ++i)
        if (data[i] & 0x80)
            return message;
    if (d[5] == 0x00 && d[6] == 0x00 && dataSize >= 4) {
        // Master tune: four nibbles, 0x0400 in tune, in tenths of a cent.
        const int value = (data[0] & 0x0F) << 12 | (data[1] & 0x0F) << 8 | (data[2] & 0x0F) << 4 | (data[3] & 0x0F);
        message.kind = ModuleMessage::Kind::MasterCents;
        message.amount = (value - 0x400) / 10.0;
    } else if (d[5] == 0x00 && d[6] == 0x05) {
        message.kind = ModuleMessage::Kind::MasterSemitones;
        message.amount = data[0] - 64;
    } else if ((d[5] & 0xF0) == 0x10 && d[6] == 0x15) {
        message.kind = ModuleMessage::Kind::RhythmPart;
        message.channel = channelOfPart(d[5]);
        message.drums = data[0] != 0;
    } else if ((d[5] & 0xF0) == 0x10 && d[6] >= 0x40 && d[6] <= 0x4B) {
        // Scale tuning, a byte a key from C, 0x40 in tune, in cents.
        message.kind = ModuleMessage::Kind::ScaleTuning;
        message.channel = channelOfPart(d[5]);
        message.firstKey = d[6] - 0x40;
        message.count = int(std::min<size_t>(dataSize, size_t(12 - message.firstKey)));
        for (int i = 0; i < message.count; ++i)
            message.scale[size_t(message.firstKey + i)] = data[i] - 64;
    }
    return message;
}

} // namespace

// A Roland module's device numbers: 0x10 to 0x1F, and 0x7F, which every
// module hears (FluidSynth too, which would then act on it its own way).
bool isGsDataSet(const uint8_t *d, size_t size)
{
    return size >= 8 && d[0] == 0x41 && ((d[1] & 0xF0) == 0x10 || d[1] == 0x7F) && d[2] == 0x42 && d[3] == 0x12;
}

bool isXgMessage(const uint8_t *d, size_t size)
{
    return size >= 3 && d[0] == 0x43 && (d[1] & 0xF0) == 0x10 && d[2] == 0x4C;
}

ModuleMessage readModuleMessage(const uint8_t *data, size_t size)
{
    if (size > 0 && data[0] == 0x7F)
        return universalTuning(data, size);
    return gsParameter(data, size);
}

} // namespace sorvane
