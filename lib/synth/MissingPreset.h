#pragma once

#include <QByteArray>
#include <optional>

namespace sorvane {

// A preset (bank, program) a MIDI file played notes with that no soundfont
// of the list has, and what FluidSynth played instead: the same program of
// bank 0, else the first preset of bank 0 (on a drum channel the standard
// kit), else nothing at all. Banks are numbered as the soundfonts number
// them, as the file's mode reads its bank selects (GS: the MSB; XG: the LSB,
// its sound effects 64 and their kits 126; GM2: the variation, the LSB after
// MSB 121; drum kits bank 128); programs from 0.
struct MissingPreset
{
    int bank = 0;
    int program = 0;
    struct Played
    {
        int bank = 0;
        int program = 0;
        QByteArray name;        // as the soundfont names it
    };
    std::optional<Played> playedInstead;    // empty: the notes were silent

    friend bool operator==(const MissingPreset &a, const MissingPreset &b)
    {
        return a.bank == b.bank && a.program == b.program;
    }
};

} // namespace sorvane
