#pragma once

#include <QByteArray>
#include <QList>
#include <memory>
#include <mutex>
#include <vector>

namespace sorvane {

class Synthesizer;

// The synthesisers of a run at one rate, each with the soundfont loaded once and kept:
// a take borrows one for its length and gives it back. Takes that run at
// once each get their own: FluidSynth counts the uses of a soundfont's
// samples without atomics, so one loaded soundfont cannot serve two
// synthesisers that play at the same time.
// A pool is one per list of soundfonts (in its order) and rate, what a
// synthesiser keeps between takes. The rest of the sound settings (mode, reverb, chorus, polyphony)
// is the take's own: FluidSynth reads them only when a synthesiser is made,
// and the renderer makes the synthesiser's player anew for every take.
class SynthesizerPool : public std::enable_shared_from_this<SynthesizerPool>
{
public:
    explicit SynthesizerPool(QList<QByteArray> soundFontPaths, int sampleRate = 44100);
    ~SynthesizerPool();

    class Lease
    {
    public:
        Lease(std::shared_ptr<SynthesizerPool> pool, std::unique_ptr<Synthesizer> synthesizer);
        ~Lease();
        Lease(const Lease &) = delete;
        Lease &operator=(const Lease &) = delete;
        Synthesizer &synthesizer() { return *synthesizer_; }

    private:
        std::shared_ptr<SynthesizerPool> pool_;     // a take may outlive the run's factory
        std::unique_ptr<Synthesizer> synthesizer_;
    };

    // A free synthesiser, made (and its soundfonts loaded) when none is free.
    // Throws UserError when a soundfont cannot be loaded. Only for a pool
    // held by a shared_ptr.
    std::unique_ptr<Lease> lease();

    const QList<QByteArray> &soundFontPaths() const { return soundFontPaths_; }
    int sampleRate() const { return sampleRate_; }

private:
    QList<QByteArray> soundFontPaths_;
    int sampleRate_;
    std::mutex mutex_;      // guards free_: leases end on any thread
    std::vector<std::unique_ptr<Synthesizer>> free_;
};

} // namespace sorvane
