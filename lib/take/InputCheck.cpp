#include "take/InputCheck.h"

#include "sound/SoundServer.h"
#include "take/ComparedSound.h"
#include "take/SoundCorrelator.h"

#include <QCoreApplication>
#include <algorithm>
#include <cmath>

namespace sorvane {

namespace {

constexpr double comparedRate = ComparedSound::comparedRate;
constexpr int cellSamples = ComparedSound::cellSamples;
constexpr float floorDb = ComparedSound::floorDb;

constexpr double windowSeconds = 1.0;   // heard sound compared at once
// Output to input: the playback buffer, the capture's fragments, and a sink
// that is slow to wake from suspension (a second or two on some servers).
constexpr double maxDelaySeconds = 2.75;
// Input ahead of the output: see judge().
constexpr double maxLeadSeconds = 0.3;
constexpr double judgeEverySeconds = 0.25;
// A window of the monitor correlates at 0.98 and more, even resampled and
// late or early by a fraction of a sample (a moment less across a change of
// volume); noise, a hum or another piece stay below 0.3, and a microphone
// across a room, which holds the music among its reflections and its own
// sounds, about 0.5: it does not count as hearing the music.
constexpr double followsAt = 0.8;
// Judgements a quarter of a second apart that find no music in the input,
// without one that finds it, before the take stops: three seconds, longer
// than a window lasts, so that a stretch that the server dropped (which
// spoils the windows across it) never stops a take of the monitor.
constexpr int strikesToStop = 12;

// Music is judged from this level on: a quiet piano piece sits around
// -45 dBFS, and a microphone or a hum under it must be caught as under loud
// music. Below it the music is too close to an input's own noise.
constexpr float audibleDb = -60.0f;
constexpr double audibleSecondsToJudge = 0.5;   // of the music, at the delays compared
constexpr float silentDb = -60.0f;      // an input that hears nothing
// An input that hears the music a little attenuated is not silent: quiet
// music close to silentDb, heard 1 dB lower, must not count as silence.
constexpr float silentBelowMusicDb = 20.0f;
// A silent input is judged only where the music sounded at every delay, at
// most this far below its typical level.
constexpr float soundingBelowMusicDb = 10.0f;
// A cell of the music whose spectrum differs from the one two cells before
// by this much (0 the same, 1 nothing in common) is a change: a note, a
// chord, an accent. Music with fewer such cells than changesToJudge (half a
// second) in all that one judgement compares proves nothing: a held chord
// changes only where it starts.
constexpr double changeAt = 0.3;
constexpr int changesToJudge = 8;

int64_t samplesIn(double seconds, int rate, int thinning)
{
    return std::lround(seconds * rate / thinning);
}

// The typical level of the audible cells (their median).
float typicalLevel(std::vector<float> levels)
{
    const auto end = std::remove_if(levels.begin(), levels.end(), [](float db) { return db <= audibleDb; });
    if (end == levels.begin())
        return floorDb;
    const auto middle = levels.begin() + (end - levels.begin()) / 2;
    std::nth_element(levels.begin(), middle, end);
    return *middle;
}

} // namespace

InputCheck::InputCheck(int sampleRate)
    : thinning_(std::max(1, int(std::lround(sampleRate / comparedRate)))),
      window_(samplesIn(windowSeconds, sampleRate, thinning_)),
      maxDelay_(samplesIn(maxDelaySeconds, sampleRate, thinning_)),
      maxLead_(samplesIn(maxLeadSeconds, sampleRate, thinning_)),
      played_(std::make_unique<ComparedSound>(sampleRate, thinning_, true)),
      captured_(std::make_unique<ComparedSound>(sampleRate, thinning_, false)),
      correlator_(std::make_unique<SoundCorrelator>(size_t(window_), size_t(window_ + maxDelay_ + maxLead_))),
      silenceDb_(silentDb)
{
}

InputCheck::~InputCheck() = default;

void InputCheck::addPlayed(const int16_t *samples, int frames)
{
    std::lock_guard<std::mutex> lock(playedMutex_);
    played_->add(samples, frames);
}

QString InputCheck::addCaptured(const int16_t *samples, int frames)
{
    // Only what was captured from the start of the music on is compared.
    const int64_t start = musicStart_;
    const int64_t from = capturedFrames_;
    capturedFrames_ += frames;
    if (start < 0 || capturedFrames_ <= start)
        return {};
    const int64_t skip = std::max<int64_t>(0, start - from);
    captured_->add(samples + 2 * skip, frames - int(skip));
    const int64_t every = std::max<int64_t>(1, std::lround(judgeEverySeconds * double(window_) / windowSeconds));
    if (captured_->count() < window_ + maxLead_ || captured_->count() < judgedAt_ + every)
        return {};
    judgedAt_ = captured_->count();
    switch (judge()) {
    case Verdict::Follows: strikes_ = 0; break;
    case Verdict::DoesNotFollow:
    case Verdict::Silent: ++strikes_; break;
    case Verdict::Undecided: break;
    }
    return strikes_ >= strikesToStop ? message() : QString();
}

// The music that the heard window ending at `end` would hold at the longest
// delay, then at shorter ones, down to the longest lead (nothing before the
// music's start; nothing after what has been played), with its cells.
struct InputCheck::MusicAround
{
    int64_t from = 0;               // the compared sample music[0] is
    std::vector<float> music;
    int64_t played = 0;             // compared samples played so far
    std::vector<float> levels;      // every cell's level, from the start
    std::pair<int64_t, int64_t> cells;  // those within the music compared
    std::vector<float> changes;     // of those cells
};

InputCheck::MusicAround InputCheck::musicAround(int64_t end)
{
    MusicAround around;
    around.from = end - window_ - maxDelay_;
    const int64_t to = end + maxLead_;
    around.music.assign(size_t(to - around.from), 0.0f);
    std::lock_guard<std::mutex> lock(playedMutex_);
    played_->forgetBefore(around.from);
    around.played = played_->count();
    for (int64_t i = std::max(around.from, played_->first); i < std::min(to, around.played); ++i)
        around.music[size_t(i - around.from)] = played_->samples[size_t(i - played_->first)];
    around.levels = played_->levels;
    around.cells = ComparedSound::cellsWithin(around.from, to, around.levels.size());
    around.changes.assign(played_->changes.begin() + around.cells.first, played_->changes.begin() + around.cells.second);
    return around;
}

bool InputCheck::musicSoundedThroughout(const MusicAround &around, int64_t lastOffset, float typical) const
{
    const float sounding = std::max(audibleDb, typical - soundingBelowMusicDb);
    const std::vector<float> &levels = around.levels;
    for (int64_t offset = 0; offset <= lastOffset; offset += cellSamples) {
        const auto [cellFrom, cellTo] = ComparedSound::cellsWithin(around.from + offset, around.from + offset + window_, levels.size());
        if (std::none_of(levels.begin() + cellFrom, levels.begin() + cellTo, [sounding](float db) { return db >= sounding; }))
            return false;
    }
    return true;
}

InputCheck::Verdict InputCheck::judge()
{
    // After its end the music has nothing left to be compared with.
    if (musicEnded_)
        return Verdict::Undecided;
    // The window heard ends maxLead_ before the last sample captured: the
    // monitor may hear the music up to that much early, when the server
    // mixes a new stream into a running sink (it rewinds the sink, and the
    // monitor skips the lead-in's silence that it had rendered ahead).
    const int64_t end = captured_->count() - maxLead_;
    captured_->forgetBefore(end - window_);
    const MusicAround around = musicAround(end);
    // Offsets into the music of the windows compared, from the longest delay
    // on; those past lastOffset have not all been played yet.
    const int64_t lastOffset = std::min<int64_t>(end + maxLead_, around.played) - window_ - around.from;
    if (lastOffset < 0)
        return Verdict::Undecided;

    // The music must have sounded a while in all that.
    const auto audibleCells = std::count_if(around.levels.begin() + around.cells.first, around.levels.begin() + around.cells.second,
                                            [](float db) { return db > audibleDb; });
    if (double(audibleCells * cellSamples) < double(window_) * audibleSecondsToJudge / windowSeconds)
        return Verdict::Undecided;

    const float typical = typicalLevel(around.levels);
    silenceDb_ = std::min(silentDb, typical - silentBelowMusicDb);
    const std::vector<float> &heardLevels = captured_->levels;
    const auto [windowFirstCell, windowEndCell] = ComparedSound::cellsWithin(end - window_, end, heardLevels.size());
    if (std::all_of(heardLevels.begin() + windowFirstCell, heardLevels.begin() + windowEndCell,
                    [this](float db) { return db < silenceDb_; }))
        // Not a rest of the music: at every offset it sounded in the window.
        return musicSoundedThroughout(around, lastOffset, typical) ? Verdict::Silent : Verdict::Undecided;

    const float *window = captured_->samples.data() + (end - window_ - captured_->first);
    if (correlator_->follows(around.music, window, size_t(lastOffset)) >= followsAt)
        return Verdict::Follows;
    // Music that hardly changed in all that time (a held chord) proves nothing.
    const auto changed = std::count_if(around.changes.begin(), around.changes.end(), [](float change) { return change >= changeAt; });
    return changed >= changesToJudge ? Verdict::DoesNotFollow : Verdict::Undecided;
}

QString InputCheck::message() const
{
    const QString remedy = QCoreApplication::translate("InputCheck", "入力を出力のモニターにしてください (例: pactl set-default-source \"$(pactl get-default-sink).monitor\")。"
        "または 編集 › シンセサイザーの音を録音 を選んでください。");
    const std::vector<float> &heard = captured_->levels;
    const float silence = silenceDb_;
    if (std::all_of(heard.begin(), heard.end(), [silence](float db) { return db < silence; }))
        return QCoreApplication::translate("InputCheck", "録音デバイス %1 に音楽が届いていません (無音のままです)。%2").arg(recordingDeviceName(), remedy);
    return QCoreApplication::translate("InputCheck", "録音デバイス %1 の音が音楽と合いません (マイクなど別の音を録音しています)。%2")
        .arg(recordingDeviceName(), remedy);
}

} // namespace sorvane
