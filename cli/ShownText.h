#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <utility>
#include <vector>

namespace sorvane {

// Text on its way to the standard error, which a terminal shows, or a log
// that a terminal shows later (cat, less -R): a file name may hold an escape
// sequence that retitles or clears the terminal, or a newline that forges a
// line of its own. Every control character of a name is shown escaped, in
// the one form bash reads back in $'...':
//
//   \a \b \t \n \v \f \r   as C writes them
//   \e                     ESC, the start of every terminal sequence
//   \\                     a backslash of the name, so that no name reads
//                          as another
//   \xHH                   any other control character, one escape per byte
//                          of its UTF-8 (U+009B is \xc2\x9b), and every byte
//                          that is not UTF-8
//
// Japanese and any other printable UTF-8 is shown as it is.
class ShownText
{
public:
    // Names the command was given or makes (its inputs and outputs, the
    // list, the soundfont, -o): wherever a message names one of them, or the
    // folder one lies in, its bytes are shown, even those that are not UTF-8,
    // which the message itself only carries as U+FFFD.
    void addNames(const QList<QByteArray> &names);

    // Wherever a message names path, text is shown in its place. Given
    // before the names, it wins over them.
    void addStandIn(const QByteArray &path, const QString &text);

    // The message as it is printed: the names it holds escaped, and every
    // other control character but the newlines that part its lines.
    QString operator()(const QString &message) const;

    static QString escapedName(const QByteArray &name);

private:
    // How a name reads in a message (displayPath) and how it is shown,
    // longest first, only for names that are shown otherwise.
    std::vector<std::pair<QString, QString>> names_;
};

} // namespace sorvane
