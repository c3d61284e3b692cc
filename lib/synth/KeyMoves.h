#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace sorvane {

// The keys a transposition strikes: each note of a melodic channel moved by
// the semitones, a drum channel's left as written (its keys are sounds, not
// pitches), a note moved outside 0 to 127 left out. Each note is released,
// and its aftertouch sent, to the key it was struck with, however the
// channel has changed since: a channel may turn into a drum channel and back
// while a note sounds, and the note must not hang.
class KeyMoves
{
public:
    explicit KeyMoves(int semitones = 0) : semitones_(semitones) {}

    // The key a note-on of key on channel (from 0) plays, remembered until
    // its note-off; none when it is left out.
    std::optional<int> strike(int channel, int key, bool drums);

    // The keys that sound for key of channel: the moved one, the one as
    // written, both (struck once on a melodic channel and once on a drum
    // one), or none.
    struct Struck
    {
        std::array<int, 2> keys{};
        int count = 0;
        const int *begin() const { return keys.data(); }
        const int *end() const { return keys.data() + count; }
    };
    Struck struck(int channel, int key) const;
    // The note-off of key: it sounds no more.
    void release(int channel, int key) { struck_[size_t(channel & 0x0F)][size_t(key & 0x7F)] = 0; }

private:
    static constexpr uint8_t moved = 1;
    static constexpr uint8_t asWritten = 2;
    int semitones_;
    std::array<std::array<uint8_t, 128>, 16> struck_{};
};

} // namespace sorvane
