#pragma once

#include "core/JoiningThread.h"
#include "take/BlockQueue.h"
#include "take/OutputEnding.h"
#include "take/SynthesizerPool.h"
#include "take/Take.h"
#include "take/TakeParts.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace sorvane {

class LoudnessMeter;
class MidiRenderer;
class PlaybackStream;
class SoundServerConnection;
class SoundSource;
class TakeOutputs;

// A take in real time: the synthesiser renders the music block by block and
// plays it to the default output; the WAV file is written from what the
// source gives (the very blocks played, or the recording device).
//
// Threads, all owned here and joined before destruction returns:
// - the render thread renders, plays (paced by the server, or by the clock
//   when no server can be reached) and hands each block to the source;
// - the sound server's event thread, for a recording-device source;
// - the writer thread writes the queue into the take's file, lets the source
//   watch, saves the file at the end and reports finished().
// They share the queue, the atomics and failure_ (guarded by failureMutex_).
class RealTimeTake : public Take
{
public:
    // The leased synthesiser is this take's alone until it is destroyed.
    // server is the run's connection to the sound server, made or made
    // again here when it is missing or lost.
    RealTimeTake(std::unique_ptr<SynthesizerPool::Lease> synthesizer, std::shared_ptr<SoundServerConnection> &server,
                 TakeRequest request);
    ~RealTimeTake() override;

    void start() override;
    void stopAndSave() override;
    QString stopFailure() const override { return stopFailure_; }
    Progress progress() const override;

private:
    void stopThreads();
    void open();
    void useRunConnection();
    void render();
    bool playLeadIn(const std::function<void(const float *, int)> &playOut);
    bool play(PlaybackStream *&playback, const float *samples, int frames);
    void writeFile();
    void saveFiles();
    QString writeBlock(const QByteArray &block);
    void fail(const QString &why);
    QString failure();
    void post(const std::function<void()> &call);

    // Members in creation order: the threads, last, are joined first.
    std::unique_ptr<SynthesizerPool::Lease> synthesizer_;
    TakeRequest request_;
    TakeParts parts_;                           // the files, the renderer, the meter
    std::shared_ptr<SoundServerConnection> &runServer_;
    std::shared_ptr<SoundServerConnection> server_;     // kept while this take's streams live
    BlockQueue queue_;                          // to the writer thread
    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> savedByStop_{false};
    std::atomic<int64_t> framesPlayed_{0};
    int64_t framesExpected_ = 0;
    std::unique_ptr<SoundSource> source_;
    std::unique_ptr<PlaybackStream> playback_;
    std::vector<int16_t> playedSteps_;          // render thread: what the sound server is sent
    QByteArray capturedBytes_;                  // writer thread: 16-bit samples not yet written
    std::vector<float> capturedFloats_;         // writer thread
    std::mutex failureMutex_;
    QString failure_;
    QString stopFailure_;                       // written by the writer thread before it ends
    JoiningThread renderThread_;
    JoiningThread writerThread_;
};

} // namespace sorvane
