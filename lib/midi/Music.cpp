#include "midi/Music.h"

#include "midi/MidiFile.h"
#include "midi/MidiText.h"
#include "core/UserError.h"

#include <QCoreApplication>
#include <QStringList>

namespace sorvane {

Music openMusic(const QByteArray &path, int sampleRate)
{
    // Judged by what it holds, whatever its name: readMidiFile() refuses
    // what is not a MIDI file.
    auto sequence = std::make_shared<const MidiSequence>(readMidiFile(path, sampleRate));
    // Filled by position, so the order here must follow the members of Music.
    Music music{path, sequence, {}, {}, {}};
    if (sequence->ignoredEndSeconds > 0)
        music.endOfTrackNotice = QCoreApplication::translate("Music", "ファイル %1 のトラックの終わりは最後の音の %2 秒後にあるため、音が消えたところで録音を終えます")
                     .arg(displayPath(path))
                     .arg(qint64(sequence->ignoredEndSeconds - sequence->lastEventFrame() / double(sequence->sampleRate)));
    if (sequence->missingTracks > 0 || sequence->cutTracks > 0) {
        QStringList damage;
        if (sequence->missingTracks > 0)
            damage << QCoreApplication::translate("Music", "%n 個がありません", nullptr, sequence->missingTracks);
        if (sequence->cutTracks > 0)
            damage << QCoreApplication::translate("Music", "%n 個が途中で切れています", nullptr, sequence->cutTracks);
        // The larger count keeps the total from falling below the tracks found: 1 declared and 3
        // found gives 3, 5 declared and 3 found gives 5.
        const int tracks = std::max(sequence->declaredTracks, sequence->foundTracks);
        // Both texts go into one arg() call, so a %2 within the file's name is not taken for a
        // place marker.
        music.damageNotice = QCoreApplication::translate("Music", "ファイル %1 は壊れています (トラック %n 個のうち %2)。読めたところまで再生し、鳴り続ける音はそこで止めます",
                                                         nullptr, tracks)
                                .arg(displayPath(path), damage.join(QCoreApplication::translate("Music", "、")));
    }
    if (sequence->embeddedBankCut) {
        const QString cut = QCoreApplication::translate("Music", "ファイル %1 に含まれる音色バンクは途中で切れているため、選んだサウンドフォントで再生します")
                                .arg(displayPath(path));
        // A cut bank can come with damaged tracks: the track notice stays, first.
        music.damageNotice = music.damageNotice.isEmpty() ? cut : music.damageNotice + QLatin1Char(' ') + cut;
    }
    music.tags = FileTags{decodeMidiText(sequence->titleText), decodeMidiText(sequence->copyrightText)};
    return music;
}

} // namespace sorvane
