/*
 * Works out by arithmetic alone where clips start and end, and names their files; both functions
 * take an end of 0 as the music's own end, so they need the same musicSeconds.
 */
#include "cli/ClipPlan.h"

#include "core/MusicTime.h"

#include <QFile>
#include <algorithm>

namespace sorvane {

namespace {

// A clip shorter than this at the end would be a click: none begins there.
constexpr double shortestLastClip = 0.01;

} // namespace

std::vector<MusicSpan> planClips(const MusicSpan &span, double musicSeconds)
{
    const double end = span.toSeconds > 0 ? std::min(span.toSeconds, musicSeconds) : musicSeconds;
    const double every = span.clipEverySeconds > 0 ? span.clipEverySeconds : span.clipSeconds;
    std::vector<MusicSpan> clips;
    if (span.clipSeconds <= 0 || every <= 0)
        return clips;
    // From the index, not by adding: steps of 0.1 s stay on their times.
    for (int64_t index = 0;; ++index) {
        const double from = span.fromSeconds + double(index) * every;
        // The first clip is exempt from the minimum, so a piece under 0.01 s still gives one; a
        // start at or past the end gives none.
        if (from >= end - shortestLastClip && !(index == 0 && from < end))
            break;
        MusicSpan clip = span;
        clip.clipSeconds = clip.clipEverySeconds = 0;
        clip.ofClips = true;
        clip.fromSeconds = from;
        // For 25 s of music in 10 s clips the ends are 10, 20 and 0; with --to at 24 the last is
        // 24, as 0 would play past it.
        clip.toSeconds = from + span.clipSeconds < end ? from + span.clipSeconds : (end < musicSeconds ? end : 0);
        clips.push_back(clip);
    }
    return clips;
}

QByteArray clipPath(const QByteArray &output, const MusicSpan &clip, double musicSeconds)
{
    const qsizetype nameStart = output.lastIndexOf('/') + 1;
    const qsizetype dot = output.lastIndexOf('.');
    // A dot in a folder's name or opening the file's own starts no extension: "a.b/song" gets the
    // times at its end.
    const qsizetype at = dot > nameStart ? dot : output.size();
    const double to = clip.toSeconds > 0 ? clip.toSeconds : musicSeconds;
    const QString times = QStringLiteral(" (%1-%2)").arg(musicTimeName(clip.fromSeconds), musicTimeName(to));
    return output.left(at) + QFile::encodeName(times) + output.mid(at);
}

} // namespace sorvane
