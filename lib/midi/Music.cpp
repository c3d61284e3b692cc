#include "midi/Music.h"

#include "midi/MidiFile.h"
#include "core/FileNames.h"
#include "core/UserError.h"

Music openMusic(const QByteArray &path)
{
    requireExtension(path, {"mid", "midi", "kar", "rmi"});
    return {path, std::make_shared<const MidiSequence>(readMidiFile(path))};
}
