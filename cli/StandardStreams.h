#pragma once

#include "cli/StreamFolder.h"
#include "core/FileFormats.h"
#include "midi/Music.h"

#include <QByteArray>
#include <QString>

namespace sorvane {

// "-" as an input or as -o: the command in a pipeline. Each stands for a
// file in a private temporary folder (TMPDIR, a StreamFolder), removed with
// the object (or, after a kill, by the next start), so
// the take works as it does for any file: its header brought up to date,
// FLAC and Ogg read back before they count as made. The audio therefore
// goes to the standard output once the take is whole, with its lengths
// filled in, rather than as it is rendered.
bool namesStandardStream(const QByteArray &path);

// Standard input read whole (as large as a MIDI file may be) into a file.
class PipedInput
{
public:
    // Throws UserError when standard input cannot be read or is too large.
    PipedInput();
    const QByteArray &path() const { return path_; }

    // The music of the copy; UserError as openMusic() throws it, or, for
    // a standard input that held nothing, one that says so.
    Music open(int sampleRate) const;

    // How messages and the report name the copy: the standard input, in the
    // user's language, never the temporary's path.
    static QString shownName();

private:
    StreamFolder folder_;
    QByteArray path_;
    bool empty_ = false;
};

// The file the take makes, then copied to the standard output.
class PipedOutput
{
public:
    // Throws UserError when no temporary folder can be made.
    explicit PipedOutput(FileFormat format);
    const QByteArray &path() const { return path_; }

    // Empty, or why the audio did not all reach the standard output.
    QString sendToStandardOutput() const;

    // How messages and the report name the file: the standard output, in
    // the user's language.
    static QString shownName();

private:
    StreamFolder folder_;
    QByteArray path_;
};

} // namespace sorvane
