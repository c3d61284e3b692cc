#include "take/TakeWarnings.h"

#include "core/UserError.h"
#include "midi/MidiFile.h"
#include "take/TakeMessages.h"
#include "wav/LoudnessMeter.h"

#include <array>
#include <QCoreApplication>

MusicFacts musicFacts(const Music &music)
{
    MusicFacts facts;
    if (!music.sequence)
        return facts;
    const MidiSequence &sequence = *music.sequence;
    std::array<bool, 16> played{};
    for (const MidiEvent &event : sequence.events) {
        if ((event.status & 0xF0) == 0x90 && event.data2 > 0) {
            ++facts.notes;
            played[event.status & 0x0F] = true;
        }
    }
    for (int channel = 0; channel < 16; ++channel)
        if (played[size_t(channel)])
            facts.channels << channel + 1;
    facts.seconds = sequence.lengthSeconds();
    facts.endOfTrackIgnored = sequence.ignoredEndSeconds > 0;
    return facts;
}

SoundMeasures soundMeasures(const LoudnessMeter &meter, int64_t notesBeyondPolyphony, const SoundSettings &sound)
{
    SoundMeasures measures{true, meter.integratedLoudness(), meter.samplePeakDb(), meter.clippedSamples(),
                           notesBeyondPolyphony, {}};
    // Normalizer leaves a take whose peak is below 1e-6 as it is.
    if (sound.normalize && measures.peakDb >= -120.0) {
        measures.loudness += SoundSettings::normalizedPeakDb - measures.peakDb;
        measures.peakDb = SoundSettings::normalizedPeakDb;
        measures.clippedSamples = 0;
    }
    return measures;
}

QList<TakeWarning> takeWarnings(const Music &music, const QByteArray &output, const SoundMeasures &measures,
                                int polyphony)
{
    const QStringList &missingPresets = measures.missingPresets;
    QList<TakeWarning> warnings;
    const MusicFacts facts = musicFacts(music);
    if (measures.measured && facts.notes > 0 && measures.peakDb < silentPeakDb)
        warnings.append({TakeWarningKind::Silent,
                         QCoreApplication::translate("TakeWarnings", "ファイル %1 には音符 %2 個がありますが、%3 は無音です"
                                                                     " (SoundFont にその音色がないのかもしれません)")
                             .arg(displayPath(music.path))
                             .arg(facts.notes)
                             .arg(displayPath(output))});
    if (measures.measured && measures.clippedSamples > 0)
        warnings.append({TakeWarningKind::Clipped,
                         QCoreApplication::translate("TakeWarnings", "%1 の %2 個のサンプルが最大音量を超えて割れています"
                                                                     " (ピーク %3 dBFS; 音量をそろえる、--normalize で防げます)")
                             .arg(displayPath(output))
                             .arg(measures.clippedSamples)
                             .arg(measures.peakDb, 0, 'f', 1)});
    if (measures.notesBeyondPolyphony > 0)
        warnings.append({TakeWarningKind::VoicesRanOut,
                         TakeMessages::voicesRanOut(music.path, measures.notesBeyondPolyphony, polyphony)});
    if (facts.endOfTrackIgnored)
        warnings.append({TakeWarningKind::EndOfTrackIgnored,
                         QCoreApplication::translate("TakeWarnings", "ファイル %1 のトラックの終わりは最後の音のずっと後にあるため、"
                                                                     "音が消えたところで終えました")
                             .arg(displayPath(music.path))});
    if (!missingPresets.isEmpty())
        warnings.append({TakeWarningKind::MissingPresets,
                         QCoreApplication::translate("TakeWarnings", "ファイル %1 の音色 %2 は SoundFont にありません")
                             .arg(displayPath(music.path), missingPresets.join(QCoreApplication::translate("TakeWarnings", "、")))});
    return warnings;
}

QString warningKey(TakeWarningKind kind)
{
    switch (kind) {
    case TakeWarningKind::Silent:
        return QStringLiteral("silent");
    case TakeWarningKind::Clipped:
        return QStringLiteral("clipped");
    case TakeWarningKind::VoicesRanOut:
        return QStringLiteral("voices");
    case TakeWarningKind::EndOfTrackIgnored:
        return QStringLiteral("end-of-track");
    case TakeWarningKind::MissingPresets:
        return QStringLiteral("missing-presets");
    }
    return {};
}
