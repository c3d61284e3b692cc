#pragma once

#include "core/JoiningThread.h"
#include "take/BlockQueue.h"
#include "take/Take.h"

#include <atomic>
#include <mutex>

class MidiRenderer;
class PlaybackStream;
class SoundServerConnection;
class SoundSource;
class Synthesizer;
class TakeFile;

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
    // The synthesiser is used by this take alone while it runs. server is
    // the run's connection to the sound server, made or made again here
    // when it is missing or lost.
    RealTimeTake(Synthesizer &synthesizer, std::shared_ptr<SoundServerConnection> &server, TakeRequest request);
    ~RealTimeTake() override;

    void start() override;
    void stopAndSave() override;
    QString stopFailure() const override { return stopFailure_; }
    Progress progress() const override;

protected:
    // Stops and joins the threads; for a subclass that owns what they use.
    void stopThreads();

private:
    void open();
    void connect();
    void render();
    bool play(PlaybackStream *&playback, const int16_t *samples, int frames);
    void writeFile();
    void fail(const QString &why);
    QString failure();
    void post(const std::function<void()> &call);

    Synthesizer &synthesizer_;
    TakeRequest request_;
    std::unique_ptr<TakeFile> file_;
    std::shared_ptr<SoundServerConnection> &runServer_;
    std::shared_ptr<SoundServerConnection> server_;     // kept while this take's streams live
    BlockQueue queue_;                          // to the writer thread
    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> savedByStop_{false};
    std::atomic<int64_t> framesPlayed_{0};
    int64_t framesExpected_ = 0;
    std::unique_ptr<SoundSource> source_;
    std::unique_ptr<PlaybackStream> playback_;
    std::unique_ptr<MidiRenderer> renderer_;
    std::mutex failureMutex_;
    QString failure_;
    QString stopFailure_;                       // written by the writer thread before it ends
    JoiningThread renderThread_;
    JoiningThread writerThread_;
};
