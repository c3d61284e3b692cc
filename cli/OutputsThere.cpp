#include "cli/OutputsThere.h"

#include "core/FileNames.h"
#include "core/FileSync.h"
#include "core/UserError.h"
#include "midi/MidiFile.h"
#include "midi/Music.h"
#include "midi/MusicRange.h"
#include "take/OutputEnding.h"
#include "audiofile/TakeFileNames.h"

#include <algorithm>
#include <dirent.h>
#include <memory>

namespace sorvane {

namespace {

// The channels whose stems a take of the input makes: those heard that play
// a note of the music as the take plays it (stemChannels() without the
// synthesiser, which only names their instruments).
uint16_t channelsPlaying(const QByteArray &input, const SoundSettings &sound)
{
    const Music music = openMusic(input, sound.sampleRate);
    const EndingPlan ending =
        planEnding(playedMusic(music.sequence, sound.span, input), sound.ending, sound.sampleRate);
    uint16_t channels = 0;
    for (const MidiEvent &event : ending.sequence->events)
        if ((event.status & 0xF0) == 0x90 && event.data2 > 0)
            channels |= uint16_t(1u << (event.status & 0x0F));
    // A channel muted, or not among those played alone, makes no stem.
    return uint16_t(channels & sound.parts.heardChannels());
}

struct DirCloser
{
    void operator()(DIR *dir) const { ::closedir(dir); }
};

} // namespace

OutputsThere::OutputsThere(const SoundSettings &sound, SoundOrigin origin) : sound_(sound)
{
    // The recording device gives the mix alone.
    if (origin == SoundOrigin::RecordingDevice)
        sound_.stems = StemFiles::None;
}

QList<QByteArray> OutputsThere::madeOf(const QByteArray &input, const QByteArray &output,
                                       const std::optional<MusicSpan> &span)
{
    const bool mixThere = pathExists(output);
    if (sound_.stems == StemFiles::None)
        return mixThere ? QList<QByteArray>{output} : QList<QByteArray>{};
    const std::map<int, QByteArray> stems = stemsOf(output);
    if ((sound_.stems == StemFiles::WithMix && !mixThere) || (stems.empty() && !mixThere))
        return {};
    uint16_t channels = 0;
    try {
        SoundSettings sound = sound_;
        if (span)
            sound.span = *span;
        channels = channelsPlaying(input, sound);
    } catch (const UserError &) {
        return {};      // its take says why
    }
    QList<QByteArray> made;
    // A take always makes a file: the mix when no channel plays.
    if (sound_.stems == StemFiles::WithMix || channels == 0) {
        if (!mixThere)
            return {};
        made << output;
    }
    for (int channel = 0; channel < 16; ++channel) {
        if (!(channels & (1u << channel)))
            continue;
        const auto found = stems.find(channel);
        if (found == stems.end())
            return {};
        made << found->second;
    }
    return made;
}

// A stem's name starts with the output's name, shortened when the whole
// would be too long: each shorter start of it is looked up.
std::map<int, QByteArray> OutputsThere::stemsOf(const QByteArray &output)
{
    const QHash<QByteArray, QList<QByteArray>> &named = stemNamesIn(folderOf(output));
    const QByteArray start = stemNameStart(output);
    std::map<int, QByteArray> stems;
    for (qsizetype size = start.size(); size >= 0; --size) {
        for (const QByteArray &name : named.value(start.left(size))) {
            const int channel = stemChannelOf(name, output);
            if (channel >= 0 && !stems.count(channel))
                stems[channel] = besideTarget(output, name);
        }
    }
    return stems;
}

// Each name of the folder that may be a stem, under the part of it before
// each label it may have; read once, sorted so that the first of two stems
// of a channel is always the same.
const QHash<QByteArray, QList<QByteArray>> &OutputsThere::stemNamesIn(const QByteArray &folder)
{
    const auto known = folders_.find(folder);
    if (known != folders_.end())
        return known->second;
    QList<QByteArray> names;
    if (const std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.constData())); dir) {
        while (const dirent *entry = ::readdir(dir.get()))
            names << QByteArray(entry->d_name);
    }
    std::sort(names.begin(), names.end());
    QHash<QByteArray, QList<QByteArray>> &named = folders_[folder];
    for (const QByteArray &name : names)
        for (const qsizetype at : stemLabelStarts(name))
            named[name.left(at)] << name;
    return named;
}

} // namespace sorvane
