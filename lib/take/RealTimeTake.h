#pragma once

#include "core/JoiningThread.h"
#include "take/BlockQueue.h"
#include "take/Take.h"

#include <atomic>
#include <mutex>

class CaptureStream;
class InputCheck;
class MidiRenderer;
class PlaybackStream;
class SoundServerConnection;
class Synthesizer;
class TakeFile;

// A take in real time: the synthesiser renders the music block by block and
// plays it to the default output; the WAV file is written either from those
// very blocks or from the recording device.
//
// Threads, all owned here and joined before destruction returns:
// - the render thread renders, plays (paced by the server, or by the clock
//   when no server can be reached) and, in synthesiser mode, queues the
//   blocks for the file;
// - in recording-device mode, the sound server's event thread queues every
//   captured fragment;
// - the writer thread writes the queue into the take's file, watches the
//   capture, saves the file at the end and reports finished().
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

private:
    void open();
    void connect();
    void render();
    void renderTo(MidiRenderer &renderer, PlaybackStream *playback);
    void writeFile();
    void fail(const QString &why);
    QString diskStalled() const;
    QString failure();
    void post(const std::function<void()> &call);

    Synthesizer &synthesizer_;
    TakeRequest request_;
    std::unique_ptr<TakeFile> file_;
    std::shared_ptr<SoundServerConnection> &runServer_;
    std::shared_ptr<SoundServerConnection> server_;     // kept while this take's streams live
    std::unique_ptr<InputCheck> inputCheck_;
    std::unique_ptr<CaptureStream> capture_;
    std::unique_ptr<PlaybackStream> playback_;
    std::unique_ptr<MidiRenderer> renderer_;
    BlockQueue queue_;                          // to the writer thread
    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> savedByStop_{false};
    std::atomic<bool> captureFlowing_{false};   // the recording device has delivered
    std::atomic<int64_t> capturedFrames_{0};    // counted on the server's event thread
    std::mutex failureMutex_;
    QString failure_;
    QString stopFailure_;                       // written by the writer thread before it ends
    JoiningThread renderThread_;
    JoiningThread writerThread_;
};

// Real-time takes on one synthesiser kept for the whole run: its soundfont is
// loaded at the first take (a failure to load it is that take's failure) and
// it is reset between takes.
TakeFactory realTimeTakes();
