#include "midi/MidiFile.h"

namespace sorvane {

// GS and XG messages name a device (0x10 to 0x1F; GS also 0x7F, all of
// them); every device is taken, since a file is made for one module,
// whatever its number.
MidiMode modeResetIn(const uint8_t *d, size_t size)
{
    // GM and GM2 System On: 7E, any device, 09, 01 or 03.
    if (size == 4 && d[0] == 0x7E && d[2] == 0x09) {
        if (d[3] == 0x01)
            return MidiMode::Gm;
        if (d[3] == 0x03)
            return MidiMode::Gm2;
    }
    // GS Reset: Roland, device, GS, DT1, address 40 00 7F, data 00, checksum.
    if (size == 9 && d[0] == 0x41 && ((d[1] & 0xF0) == 0x10 || d[1] == 0x7F) && d[2] == 0x42 && d[3] == 0x12 && d[4] == 0x40
        && d[5] == 0x00 && d[6] == 0x7F && d[7] == 0x00)
        return MidiMode::Gs;
    // XG System On: Yamaha, device, XG, address 00 00 7E, data 00.
    if (size == 7 && d[0] == 0x43 && (d[1] & 0xF0) == 0x10 && d[2] == 0x4C && d[3] == 0x00 && d[4] == 0x00
        && d[5] == 0x7E && d[6] == 0x00)
        return MidiMode::Xg;
    return MidiMode::Unspecified;
}

// A module is in the mode of the last reset it was sent; one sent once the
// music has begun resets it there, but does not decide how the file is read.
MidiMode detectMode(const MidiSequence &sequence)
{
    MidiMode mode = MidiMode::Unspecified;
    for (const MidiEvent &event : sequence.events) {
        if ((event.status & 0xF0) == 0x90 && event.data2 > 0)
            break;
        if (event.status != 0xF0)
            continue;
        const MidiSequence::Payload payload = sequence.sysexData(event);
        if (const MidiMode reset = modeResetIn(payload.data, payload.size); reset != MidiMode::Unspecified)
            mode = reset;
    }
    return mode;
}

} // namespace sorvane
