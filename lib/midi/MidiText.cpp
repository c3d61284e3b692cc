#include "midi/MidiText.h"

#include <QStringDecoder>

#include <cstdint>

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

// Western text with a letter or sign of Latin-1 here and there: every byte
// above ASCII stands alone between ASCII ones, and is a Latin-1 letter or
// sign (A0 to FF). As Shift_JIS such a byte is a half-width kana, or begins
// a kanji with the ASCII letter after it ("L\xE9on"); but Japanese words
// are runs of kana or kanji, whose first bytes, kana and the common kanji,
// lie in 81 to 9F: "\xA9 1998" is a copyright sign, "\xBB\xB8\xDA" kana.
bool looksLatin1(const QByteArray &bytes)
{
    bool previousHigh = false;
    bool anyHigh = false;
    for (const char c : bytes) {
        const auto byte = uint8_t(c);
        const bool high = byte >= 0x80;
        if (high && (previousHigh || byte < 0xA0))
            return false;
        anyHigh = anyHigh || high;
        previousHigh = high;
    }
    return anyHigh;
}

QString decodeMidiText(const QByteArray &bytes)
{
    bool ok = false;
    QString text = decodedStrictly("UTF-8", bytes, ok);
    if (!ok && looksLatin1(bytes))
        return tidied(QString::fromLatin1(bytes));
    if (!ok)
        text = decodedStrictly("Shift_JIS", bytes, ok);
    if (!ok)
        text = QString::fromLatin1(bytes);
    return tidied(text);
}

} // namespace sorvane
