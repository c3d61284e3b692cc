#include "cli/OutputsThere.h"

#include "core/FileSync.h"
#include "core/UserError.h"
#include "midi/MidiFile.h"
#include "midi/Music.h"
#include "take/OutputEnding.h"
#include "audiofile/TakeFileNames.h"

#include <algorithm>
#include <dirent.h>
#include <memory>
#include <sys/stat.h>

namespace sorvane {

namespace {

// lstat: a link to nowhere is a file the user has too.
bool exists(const QByteArray &path)
{
    struct stat status;
    return ::lstat(path.constData(), &status) == 0;
}

// A name's parts as numberedName() in TakeFileNames makes them.
QByteArray withoutExtension(const QByteArray &name)
{
    const qsizetype dot = name.lastIndexOf('.');
    return dot > 0 ? name.left(dot) : name;
}

// Where each " (chNN" of name starts that may begin a stem's label.
QList<qsizetype> labelStarts(const QByteArray &name)
{
    QList<qsizetype> starts;
    for (qsizetype at = name.indexOf(" (ch"); at >= 0; at = name.indexOf(" (ch", at + 1)) {
        const QByteArray label = name.mid(at + 4, 3);
        const auto digit = [](char c) { return c >= '0' && c <= '9'; };
        if (label.size() == 3 && digit(label[0]) && digit(label[1]) && (label[2] == ')' || label[2] == ' '))
            starts << at;
    }
    return starts;
}

// "Piano) (途中まで" or "Piano) (途中まで 2": the label of a partial stem, read
// as the label of a stem.
bool isPartialLabel(const QByteArray &instrument)
{
    static const QByteArray partial = ") (" + QStringLiteral("途中まで").toUtf8();
    const qsizetype at = instrument.lastIndexOf(partial);
    if (at < 0)
        return false;
    const QByteArray rest = instrument.mid(at + partial.size());
    bool number = false;
    return rest.isEmpty() || (rest.startsWith(' ') && (rest.mid(1).toInt(&number), number));
}

// The channel whose stem of target name is, or -1: the name read as
// "<target's name> (chNN[ instrument]).<extension>" and made again by
// stemTarget() from the channel and instrument it names.
int stemChannel(const QByteArray &name, const QByteArray &target)
{
    const QByteArray targetName = nameOf(target);
    const qsizetype dot = targetName.lastIndexOf('.');
    const QByteArray ending = ')' + (dot > 0 ? targetName.mid(dot) : QByteArray());
    if (!name.endsWith(ending))
        return -1;
    const QByteArray body = name.chopped(ending.size());
    for (const qsizetype at : labelStarts(name)) {
        const int channel = body.mid(at + 4, 2).toInt() - 1;
        const QByteArray instrument = body.mid(at + 7);
        if (channel < 0 || channel > 15 || isPartialLabel(instrument))
            continue;
        if (nameOf(stemTarget(target, channel, instrument)) == name)
            return channel;
    }
    return -1;
}

// The channels whose stems a take of the input makes: those that play a
// note of the music as the take plays it (stemChannels() without the
// synthesiser, which only names their instruments).
uint16_t channelsPlaying(const QByteArray &input, const SoundSettings &sound)
{
    const Music music = openMusic(input, sound.sampleRate);
    const EndingPlan ending = planEnding(music.sequence, sound.ending, sound.sampleRate);
    uint16_t channels = 0;
    for (const MidiEvent &event : ending.sequence->events)
        if ((event.status & 0xF0) == 0x90 && event.data2 > 0)
            channels |= uint16_t(1u << (event.status & 0x0F));
    return channels;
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

QList<QByteArray> OutputsThere::madeOf(const QByteArray &input, const QByteArray &output)
{
    const bool mixThere = exists(output);
    if (sound_.stems == StemFiles::None)
        return mixThere ? QList<QByteArray>{output} : QList<QByteArray>{};
    const std::map<int, QByteArray> stems = stemsOf(output);
    if ((sound_.stems == StemFiles::WithMix && !mixThere) || (stems.empty() && !mixThere))
        return {};
    uint16_t channels = 0;
    try {
        channels = channelsPlaying(input, sound_);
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
    const QByteArray start = withoutExtension(nameOf(output));
    std::map<int, QByteArray> stems;
    for (qsizetype size = start.size(); size >= 0; --size) {
        for (const QByteArray &name : named.value(start.left(size))) {
            const int channel = stemChannel(name, output);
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
        for (const qsizetype at : labelStarts(name))
            named[name.left(at)] << name;
    return named;
}

} // namespace sorvane
