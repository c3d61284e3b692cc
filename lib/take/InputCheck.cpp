#include "take/InputCheck.h"

#include "sound/SoundServer.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

constexpr float floorDb = -90.0f;
// Music is judged from this level on: a quiet piano piece sits around
// -45 dBFS, and a microphone or a hum under it must be caught as under loud
// music. Below it the music is too close to an input's own noise.
constexpr float audibleDb = -60.0f;
constexpr float silentDb = -60.0f;      // an input that hears nothing
// An input that hears the music a little attenuated is not silent: quiet
// music close to silentDb, heard 1 dB lower, must not count as silence.
constexpr float silentBelowMusicDb = 20.0f;
constexpr double audibleSeconds = 2.0;  // music heard this long before judging
constexpr double windowSeconds = 1.5;   // loudness compared over this long
// Output to input: the playback buffer, the capture's fragments, and a sink
// that is slow to wake from suspension (a second or two on some servers).
constexpr double maxDelaySeconds = 3.0;
constexpr float minSwingDb = 3.0f;      // music whose loudness moves
constexpr float bigSwingDb = 6.0f;      // music whose loudness moves a lot (not a held chord)
constexpr double followsAt = 0.3;       // correlation of loudness that counts as following
constexpr float steadyDb = 0.5f;        // an input whose loudness moves less than this follows nothing
constexpr int strikesToStop = 4;        // consecutive judgements a quarter second apart

// The typical level of the audible cells (their median).
float audibleLevel(std::vector<float>::const_iterator from, std::vector<float>::const_iterator to)
{
    std::vector<float> audible;
    std::copy_if(from, to, std::back_inserter(audible), [](float db) { return db > audibleDb; });
    if (audible.empty())
        return floorDb;
    const auto middle = audible.begin() + long(audible.size() / 2);
    std::nth_element(audible.begin(), middle, audible.end());
    return *middle;
}

double mean(const std::vector<float> &v, size_t from, size_t count)
{
    double sum = 0;
    for (size_t i = from; i < from + count; ++i)
        sum += v[i];
    return sum / double(count);
}

} // namespace

int InputCheck::cellsIn(double seconds) const
{
    return int(std::lround(seconds / cellSeconds_));
}

void InputCheck::Envelope::add(const int16_t *samples, int count)
{
    for (int i = 0; i < count; ++i) {
        const double left = samples[2 * i] / 32768.0, right = samples[2 * i + 1] / 32768.0;
        energy += (left * left + right * right) / 2;
        if (++frames == cellFrames) {
            const double rms = std::sqrt(energy / cellFrames);
            cells.push_back(std::max(floorDb, float(20.0 * std::log10(std::max(rms, 1e-9)))));
            energy = 0;
            frames = 0;
        }
    }
}

void InputCheck::addPlayed(const int16_t *samples, int frames)
{
    std::lock_guard<std::mutex> lock(playedMutex_);
    played_.add(samples, frames);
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
    captured_.add(samples + 2 * skip, frames - int(skip));
    // A judgement every quarter of a second is enough.
    if (captured_.cells.size() < judgedAt_ + size_t(cellsIn(0.25)))
        return {};
    judgedAt_ = captured_.cells.size();
    return judge();
}

QString InputCheck::judge()
{
    std::vector<float> played;
    {
        std::lock_guard<std::mutex> lock(playedMutex_);
        played = played_.cells;
    }
    const std::vector<float> &captured = captured_.cells;
    const size_t window = size_t(cellsIn(windowSeconds));
    const size_t maxDelay = size_t(cellsIn(maxDelaySeconds));
    // Music that has certainly reached the input by now, whatever the delay.
    const size_t heardUpTo = std::min(played.size(), captured.size());
    const size_t settled = heardUpTo > maxDelay ? heardUpTo - maxDelay : 0;
    // The music has been audible for a while: from its first audible cell
    // on, and audible for at least half of that time.
    const auto firstLoud = std::find_if(played.begin(), played.begin() + long(settled),
                                        [](float db) { return db > audibleDb; });
    const long heardFor = long(played.begin() + long(settled) - firstLoud);
    const auto loud = std::count_if(firstLoud, played.begin() + long(settled), [](float db) { return db > audibleDb; });
    if (heardFor < cellsIn(audibleSeconds) || loud * 2 < heardFor)
        return {};

    const float silence = std::min(silentDb, audibleLevel(firstLoud, played.begin() + long(settled)) - silentBelowMusicDb);
    const bool silent = std::all_of(captured.begin(), captured.end(), [silence](float db) { return db < silence; });
    bool follows = true;
    // Only while the music is still being played: after its end the captured
    // window has nothing to be compared with.
    if (!silent && captured.size() >= window + maxDelay && !musicEnded_) {
        // The captured window against the played one at every delay.
        const size_t end = captured.size();
        const size_t from = end - window;
        const double capturedMean = mean(captured, from, window);
        double capturedVariance = 0;
        for (size_t i = from; i < end; ++i)
            capturedVariance += (captured[i] - capturedMean) * (captured[i] - capturedMean);
        // A steady input (a hum, a tone, a fan) while the music moves follows
        // nothing. Otherwise the loudness must follow the music's at some
        // delay; that is judged only on music that moves a lot, never on a
        // held chord, so that a good take is not stopped by mistake.
        const bool steadyInput = std::sqrt(capturedVariance / double(window)) < steadyDb;
        double best = -1;
        bool musicMoves = false, musicMovesALot = false;
        for (size_t delay = 0; delay <= maxDelay && delay <= from; ++delay) {
            if (from - delay + window > played.size())
                continue;
            const size_t playedFrom = from - delay;
            const double playedMean = mean(played, playedFrom, window);
            double playedVariance = 0, covariance = 0;
            for (size_t i = 0; i < window; ++i) {
                const double p = played[playedFrom + i] - playedMean;
                const double c = captured[from + i] - capturedMean;
                playedVariance += p * p;
                covariance += p * c;
            }
            const double swing = std::sqrt(playedVariance / double(window));
            musicMoves = musicMoves || swing >= minSwingDb;
            if (swing < bigSwingDb || steadyInput)
                continue;
            musicMovesALot = true;
            best = std::max(best, covariance / std::sqrt(playedVariance * capturedVariance));
        }
        follows = !(musicMoves && steadyInput) && !(musicMovesALot && best < followsAt);
    }
    strikes_ = silent || !follows ? strikes_ + 1 : 0;

    if (strikes_ < strikesToStop)
        return {};
    const QString remedy = QStringLiteral(
        "入力を出力のモニターにしてください (例: pactl set-default-source \"$(pactl get-default-sink).monitor\")。"
        "または 編集 › シンセサイザーの音を録音 を選んでください。");
    if (silent)
        return QStringLiteral("録音デバイス %1 に音楽が届いていません (無音のままです)。%2").arg(recordingDeviceName(), remedy);
    return QStringLiteral("録音デバイス %1 の音が音楽と合いません (マイクなど別の音を録音しています)。%2")
        .arg(recordingDeviceName(), remedy);
}
