#pragma once

#include <QString>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

// Watches, during a take from the recording device, whether that device
// hears the music at all. The synthesiser's output is known: when it has
// been audible for a while (above -60 dBFS, so quiet music counts as much as
// loud music) and the input stayed silent, or holds
// sound whose loudness does not follow the music's at any plausible delay
// (a microphone, another program), the take is not worth going on with.
//
// It only judges music whose loudness changes; a steady chord proves
// nothing either way, and then it says nothing.
//
// addPlayed() runs on the render thread, addCaptured() on the writer thread.
class InputCheck
{
public:
    explicit InputCheck(int sampleRate = 44100) : cellSeconds_(double(cellFrames) / sampleRate) {}

    // The music starts now, when capturedFrame frames have been captured:
    // what the input heard before is not compared. (Render thread.)
    void musicStartsAt(int64_t capturedFrame) { musicStart_ = capturedFrame; }
    void addPlayed(const int16_t *samples, int frames);
    // Every block of the music has been rendered. (Render thread.)
    void musicEnds() { musicEnded_ = true; }
    // Returns the message for the user once the input clearly does not hear
    // the music; empty until then.
    QString addCaptured(const int16_t *samples, int frames);

    // Loudness is compared over cells of this many frames.
    static constexpr int cellFrames = 2048;

private:
    struct Envelope
    {
        std::vector<float> cells;   // level of each cell in dBFS
        double energy = 0.0;
        int frames = 0;
        void add(const int16_t *samples, int frames);
    };

    QString judge();
    int cellsIn(double seconds) const;

    const double cellSeconds_;

    std::atomic<int64_t> musicStart_{-1};   // set by the render thread
    std::atomic<bool> musicEnded_{false};   // set by the render thread
    int64_t capturedFrames_ = 0;
    std::mutex playedMutex_;    // guards played_, shared with the render thread
    Envelope played_;
    Envelope captured_;
    size_t judgedAt_ = 0;
    int strikes_ = 0;
};
