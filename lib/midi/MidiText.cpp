#include "midi/MidiText.h"

#include <QStringDecoder>

namespace sorvane {

namespace {

// The bytes in the encoding named; ok says whether every one of them was
// a character of it.
QString decodedStrictly(const char *encoding, const QByteArray &bytes, bool &ok)
{
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    ok = decoder.isValid();
    if (!ok)
        return {};
    const QString text = decoder.decode(bytes);
    ok = !decoder.hasError() && !text.contains(QChar::ReplacementCharacter);
    return text;
}

QString tidied(QString text)
{
    for (QChar &c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = QLatin1Char(' ');
    }
    return text.simplified();
}

} // namespace

QString decodeMidiText(const QByteArray &bytes)
{
    bool ok = false;
    QString text = decodedStrictly("UTF-8", bytes, ok);
    if (!ok)
        text = decodedStrictly("Shift_JIS", bytes, ok);
    if (!ok)
        text = QString::fromLatin1(bytes);
    return tidied(text);
}

} // namespace sorvane
