/*
 * Escapes control characters in file names and in whole messages. addNames() and addStandIn() fill
 * names_ with pairs: a path as a message holds it, and the text to show instead. operator() then
 * swaps in those texts while it copies a message, so the pairs must be there before the message is
 * converted. A name's escapes come from its raw bytes, which utf8CharacterAt() decodes; message
 * text outside the pairs is escaped one UTF-16 unit at a time.
 */
#include "cli/ShownText.h"

#include "core/UserError.h"

#include <algorithm>

namespace sorvane {

namespace {

bool isControl(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

void appendByte(QString &out, unsigned char byte)
{
    static const char hex[] = "0123456789abcdef";
    out += QLatin1String("\\x");
    out += QLatin1Char(hex[byte >> 4]);
    out += QLatin1Char(hex[byte & 0xF]);
}

// The escape of a control character, given its UTF-8 bytes.
void appendControl(QString &out, char32_t c, const QByteArray &utf8)
{
    switch (c) {
    case '\a': out += QLatin1String("\\a"); return;
    case '\b': out += QLatin1String("\\b"); return;
    case '\t': out += QLatin1String("\\t"); return;
    case '\n': out += QLatin1String("\\n"); return;
    case '\v': out += QLatin1String("\\v"); return;
    case '\f': out += QLatin1String("\\f"); return;
    case '\r': out += QLatin1String("\\r"); return;
    case 0x1B: out += QLatin1String("\\e"); return;
    default:
        for (char byte : utf8)
            appendByte(out, static_cast<unsigned char>(byte));
    }
}

// The length of the well-formed UTF-8 character at bytes[at] (RFC 3629: no
// overlong forms, no surrogates, nothing above U+10FFFF) and its code point;
// 0 when the byte there starts none.
int utf8CharacterAt(const QByteArray &bytes, qsizetype at, char32_t *code)
{
    const auto byte = [&](qsizetype i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(at);
    int length = 0;
    char32_t c = 0;
    char32_t least = 0;
    if (lead < 0x80) {
        *code = lead;
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, c = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, c = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, c = lead & 0x07, least = 0x10000;
    } else {
        return 0;
    }
    // Checked before the continuation bytes are read, so a character cut off at the end of the
    // name counts as malformed.
    if (at + length > bytes.size())
        return 0;
    for (int i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds six bits: E3 81 82 goes 0x3, 0xC1, 0x3042.
        c = (c << 6) | (byte(at + i) & 0x3F);
    }
    // least refuses overlong forms: C0 AF decodes to 0x2F, below 0x80.
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return 0;
    *code = c;
    return length;
}

} // namespace

QString ShownText::escapedName(const QByteArray &name)
{
    QString out;
    out.reserve(name.size());
    for (qsizetype at = 0; at < name.size();) {
        char32_t c = 0;
        const int length = utf8CharacterAt(name, at, &c);
        // Only one byte is consumed, so a well-formed character right after a stray byte is still
        // decoded.
        if (length == 0) {
            appendByte(out, static_cast<unsigned char>(name[at]));
            at += 1;
            continue;
        }
        if (c == '\\')
            out += QLatin1String("\\\\");
        else if (isControl(c))
            appendControl(out, c, name.mid(at, length));
        else
            out += QString::fromUtf8(name.constData() + at, length);
        at += length;
    }
    return out;
}

void ShownText::addNames(const QList<QByteArray> &names)
{
    const auto add = [this](const QByteArray &name) {
        const QString shown = escapedName(name);
        const QString read = displayPath(name);
        // An empty key would match at every position in operator() without moving it forward.
        if (name.isEmpty() || shown == read)
            return;
        for (const auto &known : names_) {
            if (known.first == read)
                return;
        }
        names_.emplace_back(read, shown);
    };
    for (const QByteArray &name : names) {
        // Adds each parent folder but the root: "/a/b/c" also gives "/a/b" and "/a". Stopping at 0
        // matters, as a search from -1 would start again at the end.
        add(name);
        // A take's temporary, or a folder made for -o DIR/, lies beside it.
        for (qsizetype slash = name.lastIndexOf('/'); slash > 0; slash = name.lastIndexOf('/', slash - 1))
            add(name.left(slash));
    }
    // operator() takes the first match, so a file's path must come before the folder that begins
    // it.
    std::stable_sort(names_.begin(), names_.end(),
                     [](const auto &a, const auto &b) { return a.first.size() > b.first.size(); });
}

void ShownText::addStandIn(const QByteArray &path, const QString &text)
{
    names_.emplace_back(displayPath(path), text);
    std::stable_sort(names_.begin(), names_.end(),
                     [](const auto &a, const auto &b) { return a.first.size() > b.first.size(); });
}

QString ShownText::operator()(const QString &message) const
{
    QString out;
    out.reserve(message.size());
    for (qsizetype at = 0; at < message.size();) {
        const auto known = std::find_if(names_.begin(), names_.end(), [&](const auto &name) {
            return QStringView(message).mid(at).startsWith(name.first);
        });
        if (known != names_.end()) {
            out += known->second;
            at += known->first.size();
            continue;
        }
        const QChar c = message[at];
        // Newlines of a listed name were already replaced through its pair; one met here parts
        // lines. Backslashes are not doubled here, unlike in escapedName().
        if (c != QLatin1Char('\n') && isControl(c.unicode()))
            appendControl(out, c.unicode(), QString(c).toUtf8());
        else
            out += c;
        at += 1;
    }
    return out;
}

} // namespace sorvane
