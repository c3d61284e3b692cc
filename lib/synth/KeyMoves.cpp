/*
 * Maps written keys to sounding ones, remembering in two bits per channel and key how each was
 * struck.
 */
#include "synth/KeyMoves.h"

namespace sorvane {

std::optional<int> KeyMoves::strike(int channel, int key, bool drums)
{
    uint8_t &struck = struck_[size_t(channel & 0x0F)][size_t(key & 0x7F)];
    if (drums || semitones_ == 0) {
        struck |= asWritten;
        return key;
    }
    const int played = key + semitones_;
    // Moved by 12, key 120 would be 132: no bit is set, so struck() gains no key from it.
    if (played < 0 || played > 127)
        return std::nullopt;
    struck |= moved;
    return played;
}

KeyMoves::Struck KeyMoves::struck(int channel, int key) const
{
    const uint8_t struck = struck_[size_t(channel & 0x0F)][size_t(key & 0x7F)];
    Struck keys;
    if (struck & moved)
        keys.keys[size_t(keys.count++)] = key + semitones_;
    if (struck & asWritten)
        keys.keys[size_t(keys.count++)] = key;
    return keys;
}

} // namespace sorvane
