/*
 * Describes the soundfont and synthesiser settings as rows that read and write SoundSettings, and
 * supplies the flag rows that other sections can use. Reverb and chorus each take two rows sharing
 * one on/off field: the switch's row has only a key, while the amount's row also has the option
 * and, from the command line, writes both fields. The rows of soundRows() name no section and so
 * keep the default, Sound.
 */
#include "core/SettingRowParts.h"

#include "core/FileQuality.h"

#include <QCoreApplication>

// The rows of 音: the soundfonts and the synthesiser.

namespace sorvane::settingRowParts {

namespace {

// A switch and the amount beside it; the command line's amount of 0 turns
// the effect off and leaves the amount as it was, as the window does.
SettingRow effectSwitch(const char *key, const char *control, const char *label, bool SoundSettings::*on)
{
    // No option is set: the command line reaches this field through the row effectAmount() makes.
    SettingRow row;
    row.key = QLatin1String(key);
    row.kind = SettingKind::Switch;
    row.control = QLatin1String(control);
    row.label = QString::fromUtf8(label);
    row.get = [on](const SoundSettings &s) { return QVariant(s.*on); };
    row.set = [on](SoundSettings &s, const QVariant &v) { s.*on = v.toBool(); };
    return row;
}

SettingRow effectAmount(const char *key, const char *option, const char *control, const char *help,
                        bool SoundSettings::*on, double SoundSettings::*amount)
{
    SettingRow row;
    row.key = QLatin1String(key);
    row.option = QLatin1String(option);
    row.kind = SettingKind::Decimal;
    row.minimum = 0;
    row.maximum = 1;
    row.decimals = 2;
    row.control = QLatin1String(control);
    row.help = help;
    row.get = [amount](const SoundSettings &s) { return QVariant(s.*amount); };
    // Stores the amount alone, so setting 0.5 while the effect is off leaves it off. Only the
    // command line's version below touches the switch.
    row.set = [amount](SoundSettings &s, const QVariant &v) { s.*amount = v.toDouble(); };
    // With an amount of 0.6 in the settings, --reverb 0 turns the effect off and keeps 0.6, and
    // --reverb 0.3 turns it on at 0.3. valueOf() has already held the value to 0 to 1, so the
    // comparison only tells 0 from the rest.
    row.fromCommandLine = [on, amount](SoundSettings &s, const QVariant &v) {
        s.*on = v.toDouble() > 0.0;
        if (s.*on)
            s.*amount = v.toDouble();
    };
    return row;
}

SettingRow fontsRow()
{
    SettingRow fonts;
    fonts.key = QStringLiteral("sound/soundFonts");
    fonts.option = QStringLiteral("soundfont");
    fonts.valueName = QStringLiteral("FILE");
    fonts.kind = SettingKind::Files;
    fonts.control = QStringLiteral("soundFontList");
    fonts.label = QStringLiteral("サウンドフォント:");
    fonts.help = QT_TRANSLATE_NOOP("Settings", "使う SoundFont (.sf2, .sf3) か DLS (.dls); 繰り返すと、音色を最初に持つファイルから取ります (既定: システムの既定の SoundFont)");
    fonts.get = [](const SoundSettings &s) { return QVariant::fromValue(s.soundFonts); };
    // Replaces the whole list, as a caller that holds all the paths needs; their order counts,
    // because the first file that has a sound supplies it.
    fonts.set = [](SoundSettings &s, const QVariant &v) { s.soundFonts = v.value<QList<QByteArray>>(); };
    // valueOf() yields a list of one path for each option, so the lists are appended: two options
    // give two fonts in the order written. Fonts already in the settings stay ahead of them.
    fonts.fromCommandLine = [](SoundSettings &s, const QVariant &v) {
        s.soundFonts.append(v.value<QList<QByteArray>>());
    };
    return fonts;
}

SettingRow modeRow()
{
    SettingRow mode;
    mode.key = QStringLiteral("sound/mode");
    mode.option = QStringLiteral("mode");
    mode.kind = SettingKind::Choice;
    // The choices come from SoundSettings::modes, with the same modeName() that get uses, so the
    // words offered and the words read back cannot drift apart.
    for (SoundMode each : SoundSettings::modes)
        mode.choices.push_back({SoundSettings::modeName(each), SoundSettings::modeLabel(each)});
    mode.control = QStringLiteral("modeBox");
    mode.label = QStringLiteral("音源モード:");
    mode.toolTip = QStringLiteral("自動: ファイルの先頭のリセット (GM, GM2, GS, XG) に従います。なければ GS です\n"
                                  "GM2: バンク MSB 120 をドラムキット、MSB 121 を旋律の音色 (LSB がバリエーション) として読みます");
    mode.help = QT_TRANSLATE_NOOP("Settings", "音源モード: バンクセレクトの読み方 (既定: %default = ファイルの先頭の GM/GM2/GS/XG リセットのとおり、なければ GS)");
    mode.get = [](const SoundSettings &s) { return QVariant(SoundSettings::modeName(s.mode)); };
    // A word that modeNamed() does not know leaves the mode as it was.
    mode.set = [](SoundSettings &s, const QVariant &v) { s.mode = SoundSettings::modeNamed(v.toString()).value_or(s.mode); };
    return mode;
}

SettingRow voicesRow()
{
    SettingRow voices;
    voices.key = QStringLiteral("sound/polyphony");
    voices.option = QStringLiteral("polyphony");
    voices.valueName = QStringLiteral("N");
    voices.kind = SettingKind::Whole;
    // These limits bound what valueOf() accepts, and helpText() writes them in place of %range, so
    // the help follows a change of the constants.
    voices.minimum = SoundSettings::minPolyphony;
    voices.maximum = SoundSettings::maxPolyphony;
    voices.control = QStringLiteral("polyphonyBox");
    voices.label = QStringLiteral("最大同時発音数:");
    voices.help = QT_TRANSLATE_NOOP("Settings", "最大同時発音数 (%range; 既定: %default)");
    voices.get = [](const SoundSettings &s) { return QVariant(s.polyphony); };
    voices.set = [](SoundSettings &s, const QVariant &v) { s.polyphony = v.toInt(); };
    return voices;
}

// A word's place here is the number of its Interpolation value: get indexes with the enum and set
// casts the index back. The order must match the enum, and a new value needs its word here and its
// choice below.
const QString interpolationWords[] = {QStringLiteral("none"), QStringLiteral("linear"), QStringLiteral("4th"),
                                      QStringLiteral("7th")};

SettingRow interpolationRow()
{
    SettingRow quality;
    quality.key = QStringLiteral("sound/interpolation");
    quality.option = QStringLiteral("interpolation");
    quality.kind = SettingKind::Choice;
    quality.choices = {{interpolationWords[0], QStringLiteral("補間なし (最も速い)")},
                       {interpolationWords[1], QStringLiteral("線形補間")},
                       {interpolationWords[2], QStringLiteral("4 次補間 (標準)")},
                       {interpolationWords[3], QStringLiteral("7 次補間 (最良、最も重い)")}};
    quality.control = QStringLiteral("interpolationBox");
    quality.label = QStringLiteral("音質:");
    quality.toolTip = QStringLiteral("音色のサンプルの間の値の求め方です。高いほど高音がきれいになり、変換に時間がかかります");
    quality.help = QT_TRANSLATE_NOOP("Settings", "音質: 音色のサンプルの補間 (既定: %default; 7th が最良で最も重く、none が最も速い)");
    quality.get = [](const SoundSettings &s) { return QVariant(interpolationWords[int(s.interpolation)]); };
    quality.set = [](SoundSettings &s, const QVariant &v) {
        // indexOf() gives 0 for a word it does not find, which would select "none"; valueOf() lets
        // only the words of the choices through.
        s.interpolation = Interpolation(indexOf(interpolationWords, v));
    };
    return quality;
}

} // namespace

// A flag of the command line that sets a field the settings file keeps in a
// row of its own (--stems, --loop-file).
SettingRow commandLineFlag(const char *option, SettingSection section, const char *help,
                           std::function<void(SoundSettings &)> apply, std::function<bool(const SoundSettings &)> isOn)
{
    // With no key, the row is not kept in the settings file. The lambdas hold their own copies of
    // apply and isOn, so the row does not depend on the caller's objects.
    SettingRow row;
    row.option = QLatin1String(option);
    row.kind = SettingKind::Switch;
    row.section = section;
    row.help = help;
    row.get = [isOn](const SoundSettings &s) { return QVariant(isOn(s)); };
    // A false value does nothing: the flag can apply its change but not take it back.
    row.set = [apply](SoundSettings &s, const QVariant &v) {
        if (v.toBool())
            apply(s);
    };
    return row;
}

std::vector<SettingRow> soundRows()
{
    // Each switch is placed just before its amount, and this order carries over into the table.
    std::vector<SettingRow> rows;
    rows.push_back(fontsRow());
    rows.push_back(modeRow());
    rows.push_back(effectSwitch("sound/reverb", "reverbBox", "リバーブ", &SoundSettings::reverb));
    rows.push_back(effectAmount("sound/reverbAmount", "reverb", "reverbAmountBox",
                                QT_TRANSLATE_NOOP("Settings", "リバーブの量 (0 で切ります; 既定: %default)"),
                                &SoundSettings::reverb, &SoundSettings::reverbAmount));
    rows.push_back(effectSwitch("sound/chorus", "chorusBox", "コーラス", &SoundSettings::chorus));
    rows.push_back(effectAmount("sound/chorusAmount", "chorus", "chorusAmountBox",
                                QT_TRANSLATE_NOOP("Settings", "コーラスの量 (0 で切ります; 既定: %default)"),
                                &SoundSettings::chorus, &SoundSettings::chorusAmount));
    rows.push_back(voicesRow());
    rows.push_back(interpolationRow());
    return rows;
}

} // namespace sorvane::settingRowParts
