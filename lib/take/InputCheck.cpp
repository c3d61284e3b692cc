#include "take/InputCheck.h"

#include "sound/SoundServer.h"

#include <QCoreApplication>
#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <iterator>

namespace sorvane {

namespace {

using Complex = std::complex<double>;

// The compared sound: the mono sum, kept between highPassHz and lowPassHz
// (where music has most of its sound and a server's resampler changes
// nothing) and thinned out to about comparedRate.
constexpr double comparedRate = 4000.0;
constexpr double lowPassHz = 1200.0;
constexpr double highPassHz = 80.0;
constexpr int cellSamples = 256;        // compared samples in a cell, about 64 ms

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

constexpr float floorDb = -90.0f;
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

Complex times(Complex a, Complex b)
{
    return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}

// A radix-2 fast Fourier transform of one size.
class Fft
{
public:
    explicit Fft(size_t size) : size_(size), reversed_(size), twiddles_(size / 2)
    {
        int bits = 0;
        while ((size_t(1) << bits) < size)
            ++bits;
        for (size_t i = 0; i < size; ++i) {
            size_t reversed = 0;
            for (int bit = 0; bit < bits; ++bit)
                if (i & (size_t(1) << bit))
                    reversed |= size_t(1) << (bits - 1 - bit);
            reversed_[i] = reversed;
        }
        for (size_t i = 0; i < size / 2; ++i)
            twiddles_[i] = std::polar(1.0, -2 * M_PI * double(i) / double(size));
    }

    size_t size() const { return size_; }

    // In place; the inverse is not divided by the size.
    void transform(std::vector<Complex> &data, bool inverse) const
    {
        for (size_t i = 0; i < size_; ++i)
            if (i < reversed_[i])
                std::swap(data[i], data[reversed_[i]]);
        for (size_t length = 2; length <= size_; length *= 2) {
            const size_t half = length / 2, step = size_ / length;
            for (size_t start = 0; start < size_; start += length) {
                for (size_t k = 0; k < half; ++k) {
                    const Complex w = inverse ? std::conj(twiddles_[k * step]) : twiddles_[k * step];
                    const Complex odd = times(data[start + k + half], w);
                    data[start + k + half] = data[start + k] - odd;
                    data[start + k] += odd;
                }
            }
        }
    }

private:
    size_t size_;
    std::vector<size_t> reversed_;
    std::vector<Complex> twiddles_;
};

// A second-order section (transposed direct form II), as the audio
// cookbook gives it.
class Biquad
{
public:
    Biquad() = default;     // lets everything through
    static Biquad lowPass(double hz, double q, double rate)
    {
        const double w = 2 * M_PI * hz / rate, alpha = std::sin(w) / (2 * q), c = std::cos(w);
        return Biquad((1 - c) / 2, 1 - c, (1 - c) / 2, 1 + alpha, -2 * c, 1 - alpha);
    }
    static Biquad highPass(double hz, double q, double rate)
    {
        const double w = 2 * M_PI * hz / rate, alpha = std::sin(w) / (2 * q), c = std::cos(w);
        return Biquad((1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + alpha, -2 * c, 1 - alpha);
    }

    double operator()(double x)
    {
        const double y = b0_ * x + z1_;
        z1_ = b1_ * x - a1_ * y + z2_;
        z2_ = b2_ * x - a2_ * y;
        return y;
    }

private:
    Biquad(double b0, double b1, double b2, double a0, double a1, double a2)
        : b0_(b0 / a0), b1_(b1 / a0), b2_(b2 / a0), a1_(a1 / a0), a2_(a2 / a0)
    {
    }

    double b0_ = 1, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;
    double z1_ = 0, z2_ = 0;
};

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

// The cells that lie wholly in [from, to) of the compared samples, clamped to [0, count).
std::pair<int64_t, int64_t> cellsWithin(int64_t from, int64_t to, size_t count)
{
    const auto floorDiv = [](int64_t a) { return a >= 0 ? a / cellSamples : -((-a + cellSamples - 1) / cellSamples); };
    const int64_t first = std::clamp<int64_t>(floorDiv(from + cellSamples - 1), 0, int64_t(count));
    const int64_t end = std::clamp<int64_t>(floorDiv(to), 0, int64_t(count));
    return {first, std::max(first, end)};
}

} // namespace

// One side of the comparison: the compared sound, and per cell of
// cellSamples compared samples the loudness of the whole sound (and, for the
// music, how much its spectrum changes).
struct InputCheck::Track
{
    Track(int rate, int thinning, bool watchChanges)
        : thinning_(thinning), watchChanges_(watchChanges), cellFft_(cellSamples)
    {
        // Eighth-order Butterworth: what lies above half the compared rate
        // is 40 dB down and more, and does not fold back into the band.
        const double compared = double(rate) / thinning;
        const double cutoff = std::min(lowPassHz, 0.3 * compared);
        const double q[] = {0.5098, 0.6013, 0.9000, 2.5629};
        for (int i = 0; i < 4; ++i)
            lowPass_[size_t(i)] = Biquad::lowPass(cutoff, q[i], rate);
        highPass_ = Biquad::highPass(highPassHz, M_SQRT1_2, compared);
        for (int i = 0; i < cellSamples; ++i)
            hann_[size_t(i)] = 0.5 - 0.5 * std::cos(2 * M_PI * i / cellSamples);
    }

    int64_t count() const { return first + int64_t(samples.size()); }

    void add(const int16_t *frames, int count)
    {
        for (int i = 0; i < count; ++i) {
            const double left = frames[2 * i] / 32768.0, right = frames[2 * i + 1] / 32768.0;
            energy_ += (left * left + right * right) / 2;
            double x = (left + right) / 2;
            for (Biquad &section : lowPass_)
                x = section(x);
            if (++phase_ < thinning_)
                continue;
            phase_ = 0;
            samples.push_back(float(highPass_(x)));
            if (++cellFilled_ == cellSamples)
                endCell();
        }
    }

    // What lies before sample is no longer needed.
    void forgetBefore(int64_t sample)
    {
        const int64_t unneeded = std::min<int64_t>(sample - first, int64_t(samples.size()));
        if (unneeded < 8 * cellSamples)
            return;
        samples.erase(samples.begin(), samples.begin() + unneeded);
        first += unneeded;
    }

    std::vector<float> samples;     // the compared sound from sample `first` on
    int64_t first = 0;
    std::vector<float> levels;      // of each cell, in dBFS, from the start
    std::vector<float> changes;     // of each cell of the music (0 to 1)

private:
    static constexpr int bins = cellSamples / 2;
    using Spectrum = std::array<double, bins>;

    void endCell()
    {
        const double rms = std::sqrt(energy_ / double(cellSamples * thinning_));
        levels.push_back(std::max(floorDb, float(20.0 * std::log10(std::max(rms, 1e-9)))));
        energy_ = 0;
        cellFilled_ = 0;
        if (!watchChanges_)
            return;
        std::vector<Complex> data(cellSamples);
        const size_t from = samples.size() - cellSamples;
        for (size_t i = 0; i < size_t(cellSamples); ++i)
            data[i] = samples[from + i] * hann_[i];
        cellFft_.transform(data, false);
        Spectrum spectrum;
        for (size_t k = 0; k < size_t(bins); ++k)
            spectrum[k] = std::norm(data[k]);
        double differs = 0, total = 0;
        for (size_t k = 0; k < size_t(bins); ++k) {
            differs += std::abs(spectrum[k] - before_[0][k]);
            total += spectrum[k] + before_[0][k];
        }
        changes.push_back(total > 1e-12 ? float(differs / total) : 0.0f);
        before_[0] = before_[1];
        before_[1] = spectrum;
    }

    const int thinning_;
    const bool watchChanges_;
    std::array<Biquad, 4> lowPass_;
    Biquad highPass_;
    int phase_ = 0;
    int cellFilled_ = 0;
    double energy_ = 0;
    Fft cellFft_;
    std::array<double, cellSamples> hann_{};
    std::array<Spectrum, 2> before_{};  // the last two cells' spectra
};

struct InputCheck::Correlator
{
    Correlator(size_t windowSamples, size_t span)
        : window(windowSamples), fft(nextPowerOfTwo(span)), windowFft(nextPowerOfTwo(2 * windowSamples)),
          music(fft.size()), heard(fft.size()), analytic(windowFft.size())
    {
    }

    static size_t nextPowerOfTwo(size_t n)
    {
        size_t size = 2;
        while (size < n)
            size *= 2;
        return size;
    }

    // How much of the heard window is the music, at the best delay: 1 when
    // it is a copy of it, whatever its volume or phase, about 0 when it has
    // nothing of it. played holds the music that the window would hold at
    // the longest delay, then at shorter and shorter ones; offsets past
    // lastOffset have not been played yet.
    double follows(const std::vector<float> &played, const float *heardWindow, size_t lastOffset)
    {
        // The heard window with its quadrature (its analytic signal, cut to
        // the window): the music at a delay between two samples (a
        // resampling server) lies between the two, and is found whole.
        std::fill(analytic.begin(), analytic.end(), Complex());
        for (size_t i = 0; i < window; ++i)
            analytic[i] = heardWindow[i];
        windowFft.transform(analytic, false);
        const size_t half = analytic.size() / 2;
        for (size_t k = 1; k < analytic.size(); ++k)
            analytic[k] *= k < half ? 2.0 : k == half ? 1.0 : 0.0;
        windowFft.transform(analytic, true);
        // Cut to the window, the two are nearly but not exactly orthogonal
        // and of one energy: what is divided by is the largest energy that
        // any window of the music can draw from the pair, so that nothing
        // correlates above 1.
        double inPhase = 0, quadrature = 0, cross = 0;
        std::fill(heard.begin(), heard.end(), Complex());
        for (size_t i = 0; i < window; ++i) {
            const Complex value = analytic[i] / double(analytic.size());
            heard[i] = value;
            inPhase += value.real() * value.real();
            quadrature += value.imag() * value.imag();
            cross += value.real() * value.imag();
        }
        const double heardEnergy = (inPhase + quadrature) / 2
                                   + std::sqrt((inPhase - quadrature) * (inPhase - quadrature) / 4 + cross * cross);
        if (heardEnergy <= 1e-18)
            return 0;

        std::fill(music.begin(), music.end(), Complex());
        for (size_t i = 0; i < played.size(); ++i)
            music[i] = played[i];
        fft.transform(music, false);
        fft.transform(heard, false);
        for (size_t k = 0; k < music.size(); ++k)
            music[k] = times(music[k], std::conj(heard[k]));
        fft.transform(music, true);

        std::vector<double> prefix(played.size() + 1, 0.0);
        for (size_t i = 0; i < played.size(); ++i)
            prefix[i + 1] = prefix[i] + double(played[i]) * played[i];
        std::vector<double> correlation(lastOffset + 1, 0.0);
        for (size_t offset = 0; offset <= lastOffset; ++offset) {
            const double musicEnergy = prefix[offset + window] - prefix[offset];
            if (musicEnergy > 1e-18)
                correlation[offset] = std::abs(music[offset]) / double(music.size()) / std::sqrt(musicEnergy * heardEnergy);
        }
        return *std::max_element(correlation.begin(), correlation.end());
    }

    const size_t window;
    Fft fft;
    Fft windowFft;
    std::vector<Complex> music;
    std::vector<Complex> heard;
    std::vector<Complex> analytic;
};

InputCheck::InputCheck(int sampleRate)
    : thinning_(std::max(1, int(std::lround(sampleRate / comparedRate)))),
      window_(samplesIn(windowSeconds, sampleRate, thinning_)),
      maxDelay_(samplesIn(maxDelaySeconds, sampleRate, thinning_)),
      maxLead_(samplesIn(maxLeadSeconds, sampleRate, thinning_)),
      played_(std::make_unique<Track>(sampleRate, thinning_, true)),
      captured_(std::make_unique<Track>(sampleRate, thinning_, false)),
      correlator_(std::make_unique<Correlator>(size_t(window_), size_t(window_ + maxDelay_ + maxLead_))),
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
    // The music that the window would hold at the longest delay, then at
    // shorter ones, down to the longest lead (nothing before the music's
    // start; nothing after what has been played).
    const int64_t from = end - window_ - maxDelay_, to = end + maxLead_;
    std::vector<float> music(size_t(to - from), 0.0f);
    std::vector<float> levels, changes;     // of the music: every cell's level, the changes from `from` on
    int64_t played = 0;
    std::pair<int64_t, int64_t> cells;
    {
        std::lock_guard<std::mutex> lock(playedMutex_);
        played_->forgetBefore(from);
        played = played_->count();
        for (int64_t i = std::max(from, played_->first); i < std::min(to, played); ++i)
            music[size_t(i - from)] = played_->samples[size_t(i - played_->first)];
        levels = played_->levels;
        cells = cellsWithin(from, to, levels.size());
        changes.assign(played_->changes.begin() + cells.first, played_->changes.begin() + cells.second);
    }
    // Offsets into music of the windows compared, from the longest delay on;
    // those past lastOffset have not all been played yet.
    const int64_t lastOffset = std::min<int64_t>(to, played) - window_ - from;
    if (lastOffset < 0)
        return Verdict::Undecided;

    // The music must have sounded a while in all that.
    const auto audibleCells = std::count_if(levels.begin() + cells.first, levels.begin() + cells.second,
                                            [](float db) { return db > audibleDb; });
    if (double(audibleCells * cellSamples) < double(window_) * audibleSecondsToJudge / windowSeconds)
        return Verdict::Undecided;

    const float typical = typicalLevel(levels);
    silenceDb_ = std::min(silentDb, typical - silentBelowMusicDb);
    const std::vector<float> &heardLevels = captured_->levels;
    const auto [windowFirstCell, windowEndCell] = cellsWithin(end - window_, end, heardLevels.size());
    const bool silent = std::all_of(heardLevels.begin() + windowFirstCell, heardLevels.begin() + windowEndCell,
                                    [this](float db) { return db < silenceDb_; });
    if (silent) {
        // Not a rest of the music: at every offset it sounded in the window.
        const float sounding = std::max(audibleDb, typical - soundingBelowMusicDb);
        for (int64_t offset = 0; offset <= lastOffset; offset += cellSamples) {
            const auto [cellFrom, cellTo] = cellsWithin(from + offset, from + offset + window_, levels.size());
            if (std::none_of(levels.begin() + cellFrom, levels.begin() + cellTo,
                             [sounding](float db) { return db >= sounding; }))
                return Verdict::Undecided;
        }
        return Verdict::Silent;
    }

    const float *window = captured_->samples.data() + (end - window_ - captured_->first);
    const double follows = correlator_->follows(music, window, size_t(lastOffset));
    if (follows >= followsAt)
        return Verdict::Follows;
    // Music that hardly changed in all that time (a held chord) proves nothing.
    const auto changed = std::count_if(changes.begin(), changes.end(), [](float change) { return change >= changeAt; });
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
