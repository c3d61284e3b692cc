/*
 * Loads and stores the sound settings by walking the settings table, so a row with a key is kept
 * without code of its own here. Loading starts from the defaults and replaces only what is stored
 * and can be read. Soundfonts go their own way in both directions, as a list that may still come
 * from the older single key.
 */
#include "core/StoredSettings.h"

#include "core/SettingsTable.h"

#include <QSettings>

namespace sorvane {

namespace {

// One soundfont was all there was before the list: a setting of then is a
// list of one.
const QString singleSoundFontKey = QStringLiteral("sound/soundFont");

QList<QByteArray> storedFonts(const QSettings &stored, const QString &key)
{
    QList<QByteArray> fonts;
    if (stored.contains(key)) {
        // Once the list's key exists it decides alone, even if every entry is empty and dropped;
        // the older key is not consulted.
        for (const QVariant &font : stored.value(key).toList())
            if (!font.toByteArray().isEmpty())
                fonts.append(font.toByteArray());
    } else if (const QByteArray font = stored.value(singleSoundFontKey).toByteArray(); !font.isEmpty()) {
        fonts = {font};
    }
    return fonts;
}

} // namespace

SoundSettings storedSoundSettings(const QSettings &stored)
{
    SoundSettings settings;
    for (const SettingRow &row : settingRows()) {
        if (row.key.isEmpty())
            continue;
        // Handled before the check for a stored key, which would skip the older single soundfont
        // when no list exists.
        if (row.kind == SettingKind::Files) {
            row.set(settings, QVariant::fromValue(storedFonts(stored, row.key)));
            continue;
        }
        if (!stored.contains(row.key))
            continue;
        // The value is read as text, and one that valueOf turns down leaves the default standing.
        if (const std::optional<QVariant> value = row.valueOf(stored.value(row.key).toString()))
            row.set(settings, *value);
    }
    return settings;
}

void storeSoundSettings(QSettings &stored, const SoundSettings &settings)
{
    // Without this, storing an empty list would remove the list's key and the next load would
    // bring the old soundfont back.
    stored.remove(singleSoundFontKey);
    for (const SettingRow &row : settingRows()) {
        if (row.key.isEmpty())
            continue;
        const QVariant value = row.get(settings);
        // Channels as the command line writes them: "1,2,10", "1=-6,10=3".
        if (row.kind == SettingKind::Channels || row.kind == SettingKind::ChannelValues) {
            stored.setValue(row.key, row.shownValue(value));
            continue;
        }
        if (row.kind != SettingKind::Files) {
            stored.setValue(row.key, value);
            continue;
        }
        QVariantList fonts;
        for (const QByteArray &font : value.value<QList<QByteArray>>())
            fonts.append(font);
        if (fonts.isEmpty())
            stored.remove(row.key);     // as no setting at all: the default
        else
            stored.setValue(row.key, fonts);
    }
}

} // namespace sorvane
