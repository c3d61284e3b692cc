#include "midi/Music.h"

#include "midi/MidiFile.h"
#include "core/FileNames.h"
#include "core/UserError.h"

Music openMusic(const QByteArray &path)
{
    requireExtension(path, {"mid", "midi", "kar", "rmi"});
    auto sequence = std::make_shared<const MidiSequence>(readMidiFile(path));
    QString notice;
    if (sequence->ignoredEndSeconds > 0)
        notice = QStringLiteral("ファイル %1 のトラックの終わりは最後の音の %2 秒後にあるため、音が消えたところで録音を終えます")
                     .arg(displayPath(path))
                     .arg(qint64(sequence->ignoredEndSeconds - sequence->lastEventFrame() / double(MidiSequence::sampleRate)));
    return {path, std::move(sequence), notice};
}
