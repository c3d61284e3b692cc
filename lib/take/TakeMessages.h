#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>
#include <vector>

namespace sorvane {

struct MissingPreset;

// Every message a take shows the user, in one place: the same event is
// worded the same way wherever it is noticed. Paths are file-system bytes.
namespace TakeMessages {

QString cannotRecordInto(const QByteArray &outputPath, const QString &why);
QString cannotPlay(const QByteArray &midiPath, const QString &why);
QString notHeard(const QString &why);
// A take from the recording device asked for a file per channel.
QString stemsNeedSynthesizer();
QString playbackStopped(const QString &why);
// The user (or a signal) stopped the take.
QString stopped();
QString deviceLost(const QString &why);
QString deviceSilent(int seconds);
QString diskStalled(const QByteArray &outputPath, int seconds);
QString cannotWrite(const QString &why);
QString cannotSave(const QByteArray &outputPath, const QString &why);
// Notes of the MIDI file that found every voice of the synthesiser in use.
QString voicesRanOut(const QByteArray &midiPath, int64_t notes, int polyphony);
// A loop was asked of a MIDI file that marks none: it is made as written.
QString noLoopMarked(const QByteArray &midiPath);
// The file reached its loudness target with the limiter lowering its
// loudest moments by at most limitedDb.
// A lossy file's encoder may lift its peaks a little over what it was given.
QString limitedToTarget(const QByteArray &outputPath, double targetLufs, double limitedDb, bool lossy);
QString loopOutsideRange(const QByteArray &midiPath);
// The fade asked is as long as the file made, or longer: all of it fades.
QString fadeLongerThanFile(const QByteArray &outputPath, double fadeSeconds, double fileSeconds);
// The loop's end mark lies this far past the music's end: each pass of
// the loop holds that much of nothing.
QString loopPastMusic(const QByteArray &midiPath, double seconds);
// Loop marks that could not count (a second start or end, an end at or
// before the start), and the loop that was used, if any.
QString loopMarksIgnored(const QByteArray &midiPath, int marks, bool loopUsed, double fromSeconds, double toSeconds);
// A loop-ready file is made from the synthesiser's own sound only.
QString loopFileNeedsSynthesizer(const QByteArray &outputPath);
// Presets the MIDI file played that no soundfont has, with what played
// instead; anyNotePlayed false when not one note of the file sounded.
QString presetsMissing(const QByteArray &midiPath, const std::vector<MissingPreset> &missing, bool anyNotePlayed);
// A take that ended before the music did: why, and what became of it: the
// files where what was recorded was saved (every one of them, a long list
// cut short with their count), and saveProblem, what could not be saved of
// the take into outputPath (empty when all was).
QString brokeOff(const QString &why, const QList<QByteArray> &savedPaths, const QByteArray &outputPath,
                 const QString &saveProblem);

} // namespace TakeMessages

} // namespace sorvane
