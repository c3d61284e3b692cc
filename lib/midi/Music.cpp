#include "midi/Music.h"

#include "midi/MidiFile.h"
#include "midi/MidiText.h"
#include "core/FileNames.h"
#include "core/UserError.h"

#include <QCoreApplication>
#include <QStringList>

namespace sorvane {

Music openMusic(const QByteArray &path, int sampleRate)
{
    requireExtension(path, {"mid", "midi", "kar", "rmi"});
    auto sequence = std::make_shared<const MidiSequence>(readMidiFile(path, sampleRate));
    Music music{path, sequence, {}, {}, {}};
    if (sequence->ignoredEndSeconds > 0)
        music.endOfTrackNotice = QCoreApplication::translate("Music", "ファイル %1 のトラックの終わりは最後の音の %2 秒後にあるため、音が消えたところで録音を終えます")
                     .arg(displayPath(path))
                     .arg(qint64(sequence->ignoredEndSeconds - sequence->lastEventFrame() / double(sequence->sampleRate)));
    if (sequence->missingTracks > 0 || sequence->cutTracks > 0) {
        QStringList damage;
        if (sequence->missingTracks > 0)
            damage << QCoreApplication::translate("Music", "%1 個がありません").arg(sequence->missingTracks);
        if (sequence->cutTracks > 0)
            damage << QCoreApplication::translate("Music", "%1 個が途中で切れています").arg(sequence->cutTracks);
        music.damageNotice = QCoreApplication::translate("Music", "ファイル %1 は壊れています (トラック %2 個のうち %3)。読めたところまで再生し、鳴り続ける音はそこで止めます")
                                .arg(displayPath(path))
                                .arg(std::max(sequence->declaredTracks, sequence->foundTracks))
                                .arg(damage.join(QCoreApplication::translate("Music", "、")));
    }
    if (sequence->embeddedBankCut) {
        const QString cut = QCoreApplication::translate("Music", "ファイル %1 に含まれる音色バンクは途中で切れているため、選んだサウンドフォントで再生します")
                                .arg(displayPath(path));
        music.damageNotice = music.damageNotice.isEmpty() ? cut : music.damageNotice + QLatin1Char(' ') + cut;
    }
    music.tags = FileTags{decodeMidiText(sequence->titleText), decodeMidiText(sequence->copyrightText)};
    return music;
}

} // namespace sorvane
