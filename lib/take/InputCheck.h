#pragma once

#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace sorvane {

class ComparedSound;
class SoundCorrelator;

// Watches, during a take from the recording device, whether that device
// hears the music. The synthesiser's output is known, and the monitor of the
// output holds that very sound: later (the server's latency, up to a few
// seconds from a sink slow to wake) or a little early (see judge()), maybe
// louder or softer, maybe resampled by the server. So the check looks for
// the music's waveform in what the input hears: both are summed to mono,
// band-limited and thinned out, and every quarter of a second the last
// second heard is cross-correlated with the music at every plausible delay.
// An input that holds no copy of the music for three seconds running
// (silence, a hum, noise, a microphone in the room, another piece) is not
// worth going on with, whether the music is loud or quiet, dense or sparse:
// the take stops about four seconds into the music (a silent input, which
// must first be told from a monitor slow to wake, about six).
//
// Music that does not change (a held chord) proves nothing either way, and
// then it says nothing.
//
// addPlayed() runs on the render thread, addCaptured() on the writer thread.
class InputCheck
{
public:
    explicit InputCheck(int sampleRate = 44100);
    ~InputCheck();
    InputCheck(const InputCheck &) = delete;
    InputCheck &operator=(const InputCheck &) = delete;

    // The music starts now, when capturedFrame frames have been captured:
    // what the input heard before is not compared. (Render thread.)
    void musicStartsAt(int64_t capturedFrame) { musicStart_ = capturedFrame; }
    void addPlayed(const int16_t *samples, int frames);
    // Every block of the music has been rendered. (Render thread.)
    void musicEnds() { musicEnded_ = true; }
    // Returns the message for the user once the input clearly does not hear
    // the music; empty until then.
    QString addCaptured(const int16_t *samples, int frames);

private:
    enum class Verdict { Follows, DoesNotFollow, Silent, Undecided };
    // The music around the heard window, as judge() compares it.
    struct MusicAround;

    Verdict judge();
    MusicAround musicAround(int64_t end);
    // Whether a silent input is judged so: the music sounded in the window
    // at every delay up to lastOffset.
    bool musicSoundedThroughout(const MusicAround &music, int64_t lastOffset, float typical) const;
    QString message() const;

    const int thinning_;        // frames per compared sample
    const int64_t window_;      // compared samples heard at once
    const int64_t maxDelay_;    // compared samples from the output to the input, at most
    const int64_t maxLead_;     // compared samples that the input may be ahead of the output

    std::atomic<int64_t> musicStart_{-1};   // set by the render thread
    std::atomic<bool> musicEnded_{false};   // set by the render thread
    int64_t capturedFrames_ = 0;
    std::mutex playedMutex_;                // guards played_, shared with the render thread
    std::unique_ptr<ComparedSound> played_;
    std::unique_ptr<ComparedSound> captured_;   // the writer thread's alone
    std::unique_ptr<SoundCorrelator> correlator_;   // the writer thread's alone
    float silenceDb_;                       // below this the input hears nothing
    int64_t judgedAt_ = 0;
    int strikes_ = 0;
};

} // namespace sorvane
