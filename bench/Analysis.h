#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

// Interleaved 16-bit audio, as recorded or as rendered.
struct Audio
{
    int rate = 0;
    int channels = 0;
    std::vector<int16_t> samples;

    int64_t frames() const { return channels ? int64_t(samples.size()) / channels : 0; }
    double seconds() const { return rate ? double(frames()) / rate : 0.0; }
};

// Reads a WAV file through libsndfile; sets error and returns no samples
// when it cannot.
Audio readWavFile(const QString &path, QString *error);
// Writes 16-bit PCM WAV; returns false when it cannot.
bool writeWavFile(const QString &path, const Audio &audio);

// The offline render of a MIDI file through the program's own Synthesizer and
// MidiRenderer: every block a take plays after its lead-in of silence, up to
// and including the one in which the renderer reports the end of the tail.
// Throws UserError when the file or the soundfont cannot be read.
Audio renderReference(const QByteArray &midi, const QByteArray &soundFont);

// How a recording compares with the reference of what was played.
struct TakeFigures
{
    QString error;                  // empty when the figures below hold

    int64_t offsetFrames = 0;       // recording frame = reference frame + offset
    bool offsetExact = false;       // found by exact matching, not correlation

    double residualRms = 0;         // LSB, over every sample of the reference
    double residualMax = 0;         // LSB
    double identical = 0;           // fraction of samples equal to the reference

    int dropouts = 0;               // runs of >= 32 digitally silent frames where the reference is not
    int checkedSeconds = 0;         // seconds of the reference with sound, aligned one by one
    int misalignedSeconds = 0;      // of those, aligned at another offset than the first
    double maxShiftMs = 0;          // the largest such difference
    double endShiftMs = 0;          // how much later than the leading offset puts it the last sound comes

    double startMs = 0;             // silence before the first sound (above -60 dBFS)
    double referenceStartMs = 0;    // the same in the reference
    double startLostMs = 0;         // sound of the reference from before the recording began

    bool tailKept = false;          // the last sound of the reference is in the recording
    double tailMissingMs = 0;       // how much of it is not
    double silenceAfterTail = 0;    // seconds below -60 dBFS after the last sound

    double recordedSeconds = 0;
    double referenceSeconds = 0;
};

TakeFigures compareTake(const Audio &reference, const Audio &recording);
