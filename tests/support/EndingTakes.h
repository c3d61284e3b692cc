#pragma once

// Takes of a MIDI file with a piece's ending, through the real synthesiser,
// and the files they make read back: for the tests of how a piece ends and
// of loop-ready files.

#include "support/Files.h"
#include "support/MadeTake.h"

#include <QDir>
#include <QStringList>
#include <sndfile.h>

#include <vector>

namespace sorvane {

namespace endingtakes {

constexpr int rate = 44100;

constexpr int64_t at(double seconds)
{
    return int64_t(seconds * rate + 0.5);
}

} // namespace endingtakes

// A take's file as floats, with its loop (a WAV file's instrument chunk) and its bytes.
struct Sound
{
    std::vector<float> samples;     // interleaved stereo
    int64_t frames = 0;
    SF_INSTRUMENT instrument{};
    bool hasInstrument = false;
    QByteArray bytes;
};

inline Sound readSound(const QString &path)
{
    Sound sound;
    SF_INFO info{};
    SNDFILE *file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!file)
        return sound;
    sound.frames = info.frames;
    sound.samples.resize(size_t(info.frames) * 2);
    sf_readf_float(file, sound.samples.data(), info.frames);
    sound.hasInstrument = sf_command(file, SFC_GET_INSTRUMENT, &sound.instrument, sizeof(sound.instrument)) == SF_TRUE;
    sf_close(file);
    sound.bytes = fileBytes(path);
    return sound;
}

enum class Paced { Fast, RealTime };

inline PieceEnding fixedTail(double seconds, double fade = 0)
{
    PieceEnding ending;
    ending.tail = TailRule::Fixed;
    ending.tailSeconds = seconds;
    ending.fadeSeconds = fade;
    return ending;
}

inline PieceEnding loops(LoopPlay play, int count = 2, double fade = 0)
{
    PieceEnding ending;
    ending.loop = play;
    ending.loopCount = count;
    ending.fadeSeconds = fade;
    return ending;
}

// Takes into one folder, each MIDI file and take numbered.
class EndingTakes
{
public:
    explicit EndingTakes(const QString &folder) : folder_(folder) {}

    // What the last take said in passing, then its result's warnings.
    QStringList notices;

    // A take of the MIDI bytes with this ending; empty when it was made,
    // else why not. The file is at path.
    QString convert(const QByteArray &midi, const PieceEnding &ending, QString &path,
                    FileFormat format = FileFormat::WavFloat32, Paced paced = Paced::Fast, bool normalize = false)
    {
        const QString midiPath = writeFixture(QDir(folder_).filePath(QStringLiteral("in%1.mid").arg(made_)), midi);
        path = QDir(folder_).filePath(QStringLiteral("out%1.%2").arg(made_++).arg(extensionOf(format)));
        TakeRequest request = takeRequest(QFile::encodeName(midiPath), QFile::encodeName(path),
                                          SoundOrigin::Synthesizer, paced == Paced::Fast ? Pace::Fast : Pace::RealTime);
        request.sound.fileFormat = format;
        request.sound.normalize = normalize;
        request.sound.ending = ending;
        notices.clear();
        return makeTake(takes_, request, &notices);
    }

    // The file of such a take, empty when it was not made.
    Sound made(const QByteArray &midi, const PieceEnding &ending, FileFormat format = FileFormat::WavFloat32,
               Paced paced = Paced::Fast, bool normalize = false)
    {
        QString path;
        const QString failure = convert(midi, ending, path, format, paced, normalize);
        if (!failure.isEmpty())
            qWarning("%s", qPrintable(failure));
        return failure.isEmpty() ? readSound(path) : Sound{};
    }

private:
    QString folder_;
    TakeFactory takes_ = standardTakes();
    int made_ = 0;
};

} // namespace sorvane
