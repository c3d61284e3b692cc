// The settings dialog, driven as a user drives it from the Edit menu: its
// defaults, each choice reaching the engine and outliving the run, キャンセル,
// a soundfont that cannot be loaded, and the save dialog following the format.
#include "support/AppWindows.h"
#include "support/DlsWriter.h"
#include "support/Files.h"
#include "support/MidiWriter.h"
#include "support/ModalScript.h"
#include "support/ScriptedTake.h"

#include "core/UserError.h"
#include "synth/SoundFonts.h"
#include "synth/Synthesizer.h"
#include "ui/EndingSettingsBox.h"
#include "ui/SystemSoundFonts.h"

#include <QtTest>
#include <QtWidgets>

using namespace sorvane;

namespace {

// Opens the settings dialog from the Edit menu, fills it in and checks each choice in three
// places: in the main window's recording, in a second window built on the same stored settings,
// and in the dialog opened again there. choose() writes a SoundSettings into the controls,
// shownSettings() reads one back, and COMPARE_SETTINGS prints both sides when they differ.
// Handlers are queued in the script before the dialog opens, and one nested inside another is
// queued after it. The end of a Rig's block stands for the end of a run, and cleanup() empties the
// storage between tests.
QString fontNames(const QList<QByteArray> &fonts)
{
    QStringList names;
    for (const QByteArray &font : fonts)
        names << displayPath(font);
    return names.join(QStringLiteral(", "));
}

// Spells the settings out for failure messages. The ending and the span are strings of their own
// that count from %1 again; .arg binds tighter than +, so each value goes into its own piece. With
// 75 the last piece ends in "at 75 %", as a percent sign without a digit stays as it is.
QString describe(const SoundSettings &settings)
{
    return QStringLiteral("font '%1', %2, %3 Hz, normalize %4, mode %5, reverb %6 %7, chorus %8 %9, voices %10, "
                          "stems %11, quality %12, loudness %13")
        .arg(fontNames(settings.soundFonts), settingNameOf(settings.fileFormat))
        .arg(settings.sampleRate)
        .arg(settings.normalize)
        .arg(SoundSettings::modeName(settings.mode))
        .arg(settings.reverb)
        .arg(settings.reverbAmount)
        .arg(settings.chorus)
        .arg(settings.chorusAmount)
        .arg(settings.polyphony)
        .arg(int(settings.stems))
        .arg(settings.quality)
        .arg(settings.loudnessTarget)
           + QStringLiteral(", ending: tail %1 %2 s, fade %3 s, loop %4 x%5")
                 .arg(int(settings.ending.tail))
                 .arg(settings.ending.tailSeconds)
                 .arg(settings.ending.fadeSeconds)
                 .arg(int(settings.ending.loop))
                 .arg(settings.ending.loopCount)
           + QStringLiteral(", part %1 s to %2 s at %3 %").arg(settings.span.fromSeconds).arg(settings.span.toSeconds)
                 .arg(settings.span.tempoPercent);
}

// Stays a macro so that a failure ends the calling test and is reported at its line, with both
// settings written out.
#define COMPARE_SETTINGS(actual, expected)                                                                          \
    QVERIFY2((actual) == (expected), qPrintable(describe(actual) + QStringLiteral(" != ") + describe(expected)))

template <class T>
T *control(QWidget *dialog, const char *name)
{
    T *found = dialog->findChild<T *>(QLatin1String(name));
    // A control that is not there stops the run with its name. Callers can therefore use the
    // returned pointer without testing it.
    if (!found)
        qFatal("the settings dialog has no %s", name);
    return found;
}

QStringList itemTexts(QComboBox *box)
{
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts << box->itemText(i);
    return texts;
}

// The soundfonts of the dialog's list, in order.
QList<QByteArray> listedFonts(QWidget *dialog)
{
    // The font is taken from the item's user data as raw bytes, not from the text shown, so it can
    // be compared with the engine's paths without decoding.
    auto *list = control<QListWidget>(dialog, "soundFontList");
    QList<QByteArray> fonts;
    for (int row = 0; row < list->count(); ++row)
        fonts << list->item(row)->data(Qt::UserRole).toByteArray();
    return fonts;
}

// Declared ahead because addInstalled() below already presses a button.
void press(QWidget *dialog, const char *button);

// Adds an installed soundfont to the list as a user does: chosen in the
// box, then 追加. False when it is not installed.
bool addInstalled(QWidget *dialog, const QByteArray &font)
{
    auto *fonts = control<QComboBox>(dialog, "soundFontBox");
    // findData gives -1 for a font the box does not offer, such as one that has to be browsed for.
    // Nothing is pressed then, and the caller learns it from the result.
    const int index = fonts->findData(font);
    if (index < 0)
        return false;
    fonts->setCurrentIndex(index);
    press(dialog, "addButton");
    return true;
}

// Chooses format, rate and loudness as given, and adds the soundfonts that
// are installed (a font to browse for is the caller's).
void choose(QWidget *dialog, const SoundSettings &settings)
{
    // Fonts are added and none is removed, so the list ends up equal to the given one only when
    // the dialog opened with an empty list.
    for (const QByteArray &font : settings.soundFonts)
        addInstalled(dialog, font);
    // The format comes before the rate and the quality because it decides whether these can be
    // changed: with Opus the rate is fixed, and a lossless format has no quality.
    auto *formats = control<QComboBox>(dialog, "formatBox");
    formats->setCurrentIndex(formats->findText(displayNameOf(settings.fileFormat)));
    auto *rates = control<QComboBox>(dialog, "sampleRateBox");
    // The entry is found by its text, so 48000 is looked up as "48000 Hz".
    rates->setCurrentIndex(rates->findText(QStringLiteral("%1 Hz").arg(settings.sampleRate)));
    auto *normalize = control<QCheckBox>(dialog, "normalizeBox");
    // A click toggles, so it is made only when the state differs. It lands 4 pixels from the left
    // edge, on the box itself, since the empty space to the right of a check box's text does not
    // react.
    if (normalize->isChecked() != settings.normalize)
        QTest::mouseClick(normalize, Qt::LeftButton, {}, QPoint(4, normalize->height() / 2));
    auto *modes = control<QComboBox>(dialog, "modeBox");
    // Found by the mode's stored name, which does not depend on the words shown in the list.
    modes->setCurrentIndex(modes->findData(SoundSettings::modeName(settings.mode)));
    // An amount is typed while its effect is on, as only then can it be.
    const auto effect = [dialog](const char *onName, const char *amountName, bool on, double amount) {
        auto *onBox = control<QCheckBox>(dialog, onName);
        auto *amountBox = control<QDoubleSpinBox>(dialog, amountName);
        // Switches the effect on if need be, types the amount and switches it off again at the end
        // if it should be off. For reverb off at 0.35 the amount is typed first and the box
        // cleared afterwards, so the number is kept although the effect is off.
        if (!onBox->isChecked())
            QTest::mouseClick(onBox, Qt::LeftButton, {}, QPoint(4, onBox->height() / 2));
        amountBox->clear();
        // Two decimals are typed, so 0.35 goes in as "0.35" and 1 as "1.00".
        QTest::keyClicks(amountBox, QString::number(amount, 'f', 2));
        // Leaving the box with Tab makes the typed text its value. This has to happen before the
        // effect may be switched off again.
        QTest::keyClick(amountBox, Qt::Key_Tab);
        if (!on)
            QTest::mouseClick(onBox, Qt::LeftButton, {}, QPoint(4, onBox->height() / 2));
    };
    effect("reverbBox", "reverbAmountBox", settings.reverb, settings.reverbAmount);
    effect("chorusBox", "chorusAmountBox", settings.chorus, settings.chorusAmount);
    auto *voices = control<QSpinBox>(dialog, "polyphonyBox");
    // Cleared before typing, or "64" would be put next to the digits already there.
    voices->clear();
    QTest::keyClicks(voices, QString::number(settings.polyphony));
    QTest::keyClick(voices, Qt::Key_Tab);
    // The list has the order of the StemFiles values, so the enum's number serves as the index.
    // shownSettings() relies on the same order in the other direction.
    control<QComboBox>(dialog, "stemsBox")->setCurrentIndex(int(settings.stems));
    // 曲の終わり: each amount set while its choice is open, as only then can it be.
    const PieceEnding &ending = settings.ending;
    auto *tails = control<QComboBox>(dialog, "tailBox");
    tails->setCurrentIndex(ending.tail == TailRule::Fixed ? 1 : 0);
    control<QDoubleSpinBox>(dialog, "tailSecondsBox")->setValue(ending.tailSeconds);
    auto *loops = control<QComboBox>(dialog, "loopBox");
    // Index 1 repeats the loop, 2 makes a loop-ready file, and 0 stands for the rest.
    loops->setCurrentIndex(ending.loop == LoopPlay::Repeat ? 1 : ending.loop == LoopPlay::LoopFile ? 2 : 0);
    // Looked at after the loop choice, which decides whether a count can be entered. A disabled
    // box is left alone, as a user could not change it either.
    auto *count = control<QSpinBox>(dialog, "loopCountBox");
    if (count->isEnabled())
        count->setValue(ending.loopCount);
    // The settings have no separate switch for fading: a length above zero means that it is on.
    // With 2.0 the box gets ticked, with 0 it stays or becomes clear.
    auto *fade = control<QCheckBox>(dialog, "fadeBox");
    if (fade->isEnabled() && fade->isChecked() != (ending.fadeSeconds > 0))
        QTest::mouseClick(fade, Qt::LeftButton, {}, QPoint(4, fade->height() / 2));
    // Comes after the check box, since its state decides whether the length can be set.
    auto *fadeSeconds = control<QDoubleSpinBox>(dialog, "fadeSecondsBox");
    if (fadeSeconds->isEnabled())
        fadeSeconds->setValue(ending.fadeSeconds);
    // Open only for a lossy format, which is why the format had to be chosen further up.
    auto *quality = control<QComboBox>(dialog, "qualityBox");
    if (quality->isEnabled())
        quality->setCurrentIndex(quality->findData(settings.quality));
    // The level belongs to the normalising chosen above, so the list is used only if it is enabled
    // by now.
    auto *loudness = control<QComboBox>(dialog, "loudnessBox");
    if (loudness->isEnabled())
        loudness->setCurrentIndex(loudness->findData(settings.loudnessTarget));
    // 曲の範囲と速さ, typed as a user types them.
    const auto type = [dialog](const char *name, const QString &value) {
        // The common base class serves the two decimal boxes and the whole-number tempo. Selecting
        // the old text lets the first key replace it.
        auto *box = control<QAbstractSpinBox>(dialog, name);
        box->selectAll();
        QTest::keyClicks(box, value);
        QTest::keyClick(box, Qt::Key_Tab);
    };
    // One decimal is typed for the span: 30.5 as "30.5" and 45 as "45.0". The tempo is a whole
    // percentage and goes in as plain digits.
    type("fromBox", QString::number(settings.span.fromSeconds, 'f', 1));
    type("toBox", QString::number(settings.span.toSeconds, 'f', 1));
    type("tempoBox", QString::number(settings.span.tempoPercent));
}

// The button's slot runs before this returns. For a button that opens a dialog, such as
// browseButton, that includes the nested dialog, so a caller can read the result on its next line.
void press(QWidget *dialog, const char *button)
{
    QTest::mouseClick(control<QPushButton>(dialog, button), Qt::LeftButton);
}

// An installed soundfont other than the default; empty when there is none.
QByteArray otherInstalledFont()
{
    // value(1) gives an empty name when fewer than two fonts are installed, where at(1) would be
    // out of range. Tests that need a second font check for this and skip.
    return systemSoundFonts().list().value(1);
}

struct Rig : AppWindows
{
    using AppWindows::AppWindows;

    // 編集 › 設定...(&O) by its access keys; the script answers the dialog.
    void openSettings()
    {
        mainWindow.activateWindow();   // as the window manager does once a dialog is gone
        // Menu access keys reach the active window, so the activation is waited for. A failed
        // check leaves only openSettings, and the caller finds out through script.done().
        QVERIFY(QTest::qWaitForWindowActive(&mainWindow));
        QTest::keyClick(&mainWindow, Qt::Key_E, Qt::AltModifier);
        QMenu *popup = child<QMenu>("editMenu");
        QTRY_VERIFY(popup->isVisible());
        // O opens the dialog, and the queued handler answers it while this key press is being
        // handled. When openSettings returns, the dialog has been closed.
        QTest::keyClick(popup, Qt::Key_O);
    }

    // Opens the dialog and reads what it shows, then cancels it.
    SoundSettings shownSettings()
    {
        // Starts as the default settings, which would also come back if the dialog had not opened;
        // script.done() tells the two cases apart. The variable is filled through the handler's
        // reference before it is returned.
        SoundSettings shown;
        script.modal("settingsDialog", [&shown](QWidget *dialog) {
            shown.soundFonts = listedFonts(dialog);
            // The list entry carries the format's stored name. A name that is not recognised is
            // read as WAV 16.
            shown.fileFormat = fileFormatFromSettingName(
                                   control<QComboBox>(dialog, "formatBox")->currentData().toString())
                                   .value_or(FileFormat::Wav16);
            shown.sampleRate = control<QComboBox>(dialog, "sampleRateBox")->currentData().toInt();
            shown.normalize = control<QCheckBox>(dialog, "normalizeBox")->isChecked();
            shown.mode = SoundSettings::modeNamed(control<QComboBox>(dialog, "modeBox")->currentData().toString())
                             .value_or(SoundMode::Auto);
            shown.reverb = control<QCheckBox>(dialog, "reverbBox")->isChecked();
            shown.reverbAmount = control<QDoubleSpinBox>(dialog, "reverbAmountBox")->value();
            shown.chorus = control<QCheckBox>(dialog, "chorusBox")->isChecked();
            shown.chorusAmount = control<QDoubleSpinBox>(dialog, "chorusAmountBox")->value();
            shown.polyphony = control<QSpinBox>(dialog, "polyphonyBox")->value();
            // Turns the index back into the enum, the reverse of how choose() selects the entry.
            shown.stems = StemFiles(control<QComboBox>(dialog, "stemsBox")->currentIndex());
            // The ending is read as a whole through its own widget, found by type and not by
            // object name.
            shown.ending = dialog->findChild<EndingSettingsBox *>()->ending();
            shown.quality = control<QComboBox>(dialog, "qualityBox")->currentData().toInt();
            shown.loudnessTarget = control<QComboBox>(dialog, "loudnessBox")->currentData().toDouble();
            shown.span.fromSeconds = control<QDoubleSpinBox>(dialog, "fromBox")->value();
            shown.span.toSeconds = control<QDoubleSpinBox>(dialog, "toBox")->value();
            shown.span.tempoPercent = control<QSpinBox>(dialog, "tempoBox")->value();
            // Cancelled, so that looking at the settings does not itself change or store them.
            press(dialog, "cancelButton");
        });
        openSettings();
        return shown;
    }
};

// Where a test row's font comes from: the empty list, an entry of the dialog's box, or a file
// picked through 参照....
enum class FontChoice { Default, Installed, Browsed };

} // namespace

// These let QTest carry the types in its data tables. They stand outside the unnamed namespace
// because the macro specialises a Qt template and has to be used at global scope.
Q_DECLARE_METATYPE(FontChoice)
Q_DECLARE_METATYPE(FileFormat)
Q_DECLARE_METATYPE(SoundSettings)

class SettingsDialogTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QApplication::setApplicationName(QStringLiteral("sorvane")); }
    // Runs after each test and each data row. Settings stored on purpose for a second window are
    // gone before the next row begins.
    void cleanup() { QSettings().clear(); }

    void defaults()
    {
        Rig w;
        // The engine's settings are compared before the dialog has been opened, so the defaults do
        // not depend on a visit to it.
        COMPARE_SETTINGS(w.mainWindow.recording().soundSettings(), SoundSettings());
        QString title, fontHint, normalizeText;
        // An empty list is what the test expects, so the variable starts with an entry that only a
        // handler that ran can remove. normalized starts as true for the same reason.
        QList<QByteArray> listed{"unread"};
        QStringList formats, rates, buttons;
        QString format, rate;
        bool normalized = true;
        QStringList modes;
        QString mode;
        QStringList effects;
        int voices = 0;
        w.script.modal("settingsDialog", [&](QWidget *dialog) {
            title = dialog->windowTitle();
            fontHint = control<QLabel>(dialog, "soundFontHint")->text();
            listed = listedFonts(dialog);
            formats = itemTexts(control<QComboBox>(dialog, "formatBox"));
            format = control<QComboBox>(dialog, "formatBox")->currentText();
            rates = itemTexts(control<QComboBox>(dialog, "sampleRateBox"));
            rate = control<QComboBox>(dialog, "sampleRateBox")->currentText();
            normalizeText = control<QCheckBox>(dialog, "normalizeBox")->text();
            normalized = control<QCheckBox>(dialog, "normalizeBox")->isChecked();
            modes = itemTexts(control<QComboBox>(dialog, "modeBox"));
            mode = control<QComboBox>(dialog, "modeBox")->currentText();
            for (const char *name : {"reverb", "chorus"}) {
                // The object names are put together from the effect's name: "reverb" leads to
                // reverbBox and reverbAmountBox.
                auto *on = control<QCheckBox>(dialog, (QByteArray(name) + "Box").constData());
                auto *amount = control<QDoubleSpinBox>(dialog, (QByteArray(name) + "AmountBox").constData());
                // Text, state and amount in one string. A checked box prints as 1, which gives
                // "リバーブ 1 0.9".
                effects << QStringLiteral("%1 %2 %3").arg(on->text()).arg(on->isChecked()).arg(amount->value());
            }
            voices = control<QSpinBox>(dialog, "polyphonyBox")->value();
            for (const char *name : {"addButton", "browseButton", "removeButton", "upButton", "downButton"})
                buttons << control<QPushButton>(dialog, name)->text();
            buttons << control<QPushButton>(dialog, "okButton")->text()
                    << control<QPushButton>(dialog, "cancelButton")->text();
            // The dialog has to be closed from within the handler, or openSettings() would not
            // return.
            press(dialog, "cancelButton");
        });
        w.openSettings();
        QVERIFY(w.script.done());
        QCOMPARE(title, QStringLiteral("設定"));
        // An empty list is the default, and says which font that is.
        QCOMPARE(fontHint, QStringLiteral("音色は上のものから順に探します。空のときは次の既定を使います:\n%1")
                               .arg(displayPath(installedSoundFonts().first())));
        QVERIFY(listed.isEmpty());
        // Compares the entries in order as well as in wording, because choose() finds formats and
        // rates by the text shown.
        QCOMPARE(formats, (QStringList{"WAV 16 ビット", "WAV 24 ビット", "WAV 32 ビット浮動小数点", "FLAC 16 ビット",
                                       "FLAC 24 ビット", "Ogg Vorbis", "Opus (48000 Hz)", "MP3"}));
        QCOMPARE(format, QStringLiteral("WAV 16 ビット"));
        QCOMPARE(rates, (QStringList{"44100 Hz", "48000 Hz"}));
        QCOMPARE(rate, QStringLiteral("44100 Hz"));
        QCOMPARE(normalizeText, QStringLiteral("音量をそろえる (-1 dBFS)"));
        QVERIFY(!normalized);
        QCOMPARE(modes, (QStringList{"自動", "GM", "GM2", "GS", "XG"}));
        QCOMPARE(mode, QStringLiteral("自動"));
        QCOMPARE(effects, (QStringList{"リバーブ 1 0.9", "コーラス 1 0.5"}));
        QCOMPARE(voices, 256);
        QCOMPARE(buttons, (QStringList{"追加", "参照...", "削除", "上へ", "下へ", "OK", "キャンセル"}));
    }

    // The Opus row asks for 48000 because the dialog allows no other rate with that format. The
    // WAV 16 row repeats the defaults and is given an extra first visit in the test.
    void choicesReachTheEngineAndAreRemembered_data()
    {
        QTest::addColumn<FontChoice>("font");
        QTest::addColumn<FileFormat>("format");
        QTest::addColumn<int>("rate");
        QTest::addColumn<bool>("normalize");
        QTest::newRow("FLAC 24, 48 kHz, normalized") << FontChoice::Default << FileFormat::Flac24 << 48000 << true;
        QTest::newRow("Ogg, an installed font") << FontChoice::Installed << FileFormat::OggVorbis << 44100 << false;
        QTest::newRow("WAV float, a browsed font") << FontChoice::Browsed << FileFormat::WavFloat32 << 48000 << true;
        QTest::newRow("WAV 24, FLAC 16 and back to WAV 16") << FontChoice::Default << FileFormat::Wav16 << 44100 << false;
        QTest::newRow("Opus, normalized") << FontChoice::Default << FileFormat::Opus << 48000 << true;
        QTest::newRow("MP3, 48 kHz") << FontChoice::Default << FileFormat::Mp3 << 48000 << false;
    }

    void choicesReachTheEngineAndAreRemembered()
    {
        QFETCH(FontChoice, font);
        QFETCH(FileFormat, format);
        QFETCH(int, rate);
        QFETCH(bool, normalize);
        QTemporaryDir dir;
        // Fields that are not set here keep their defaults, and these are compared too, so a
        // choice that disturbed an unrelated setting would fail.
        SoundSettings chosen;
        chosen.fileFormat = format;
        chosen.sampleRate = rate;
        chosen.normalize = normalize;
        if (font == FontChoice::Installed) {
            // The font can be empty when no second one is installed. The row is skipped then, as
            // an empty name is no choice to test.
            chosen.soundFonts = {otherInstalledFont()};
            if (chosen.soundFonts.first().isEmpty())
                QSKIP("needs a second installed soundfont");
        } else if (font == FontChoice::Browsed) {
            // A real font under a name of the user's own, outside the shared folders.
            const QString link = dir.filePath(QStringLiteral("自分の音色.sf2"));
            // The default font's path is resolved first, so that the link leads straight to the
            // real file. The link carries a Japanese name in a temporary folder, which also takes
            // a non-ASCII path through storage and back.
            QVERIFY(QFile::link(QFileInfo(QFile::decodeName(Synthesizer::defaultSoundFont())).canonicalFilePath(), link));
            chosen.soundFonts = {QFile::encodeName(link)};
        }
        {
            Rig w;
            // This first visit ends with FLAC 16 in force. The main visit below then has to bring
            // WAV 16 back; without it the row would find the default already set and prove
            // nothing.
            if (format == FileFormat::Wav16) {
                // Choices made and unmade in one visit leave the last one.
                w.script.modal("settingsDialog", [](QWidget *dialog) {
                    SoundSettings first;
                    first.fileFormat = FileFormat::Wav24;
                    choose(dialog, first);
                    first.fileFormat = FileFormat::Flac16;
                    choose(dialog, first);
                    press(dialog, "okButton");
                });
                w.openSettings();
                QVERIFY(w.script.done());
            }
            w.script.modal("settingsDialog", [&](QWidget *dialog) {
                choose(dialog, chosen);
                // The browsed font is not in the box, so choose() leaves it out and it is added
                // here through the file dialog.
                if (font == FontChoice::Browsed)
                    press(dialog, "browseButton");
                press(dialog, "okButton");
            });
            // Queued after the settings dialog because it opens from inside it, and before
            // openSettings(), which returns only when both have been answered.
            if (font == FontChoice::Browsed)
                w.script.fileDialog("soundFontDialog", QFile::decodeName(chosen.soundFonts.first()));
            w.openSettings();
            QVERIFY(w.script.done());
            COMPARE_SETTINGS(w.mainWindow.recording().soundSettings(), chosen);
        }
        // The first Rig has been destroyed at the end of its block. With Keep the new one starts
        // from what that one stored.
        Rig again(standardTakes(), AppWindows::Remembered::Keep);
        COMPARE_SETTINGS(again.mainWindow.recording().soundSettings(), chosen);
        // The dialog is read as well as the engine: a setting could be loaded correctly and still
        // be shown wrongly, and the next OK would then overwrite it.
        const SoundSettings shown = again.shownSettings();
        QVERIFY(again.script.done());
        COMPARE_SETTINGS(shown, chosen);
    }

    // What the synthesiser is made with, chosen and found again at the next start.
    void synthesizerChoicesAreRemembered_data()
    {
        // Each row is a whole SoundSettings that starts from the defaults and changes only what
        // its name says.
        QTest::addColumn<SoundSettings>("chosen");
        SoundSettings xg;
        xg.mode = SoundMode::Xg;
        QTest::newRow("XG") << xg;
        SoundSettings gm;
        gm.mode = SoundMode::Gm;
        gm.fileFormat = FileFormat::Flac16;
        QTest::newRow("GM with FLAC") << gm;
        SoundSettings effects;
        // An amount belonging to an effect that is off has to be kept too, so that it is there
        // when the effect is switched on again.
        effects.reverb = false;
        effects.reverbAmount = 0.35;
        effects.chorusAmount = 0.8;
        QTest::newRow("reverb off at 0.35, chorus at 0.8") << effects;
        SoundSettings dry;
        dry.chorus = false;
        dry.reverbAmount = 1.0;
        QTest::newRow("reverb at 1, chorus off") << dry;
        SoundSettings few;
        few.polyphony = 64;
        QTest::newRow("64 voices") << few;
        SoundSettings many;
        many.polyphony = 4096;
        many.mode = SoundMode::Gs;
        QTest::newRow("4096 voices, GS") << many;
        SoundSettings stems;
        // The two stem rows cover both values that differ from the default and are told apart by
        // their position in the list.
        stems.stems = StemFiles::WithMix;
        QTest::newRow("stems beside the mix") << stems;
        SoundSettings stemsOnly;
        stemsOnly.stems = StemFiles::Only;
        stemsOnly.fileFormat = FileFormat::Flac24;
        QTest::newRow("stems only, FLAC 24") << stemsOnly;
        SoundSettings tail;
        tail.ending.tail = TailRule::Fixed;
        // The last note is followed by 4.5 s, and the fade takes 2 s. Both numbers have a
        // fractional type, so they are stored and compared as such.
        tail.ending.tailSeconds = 4.5;
        tail.ending.fadeSeconds = 2.0;
        QTest::newRow("4.5 s after the last note, faded over 2 s") << tail;
        SoundSettings repeat;
        repeat.ending.loop = LoopPlay::Repeat;
        // The count is set only after the loop is repeated, which is why this row gives both.
        repeat.ending.loopCount = 3;
        repeat.ending.fadeSeconds = 8.0;
        QTest::newRow("the loop 3 times, faded over 8 s") << repeat;
        SoundSettings loopFile;
        loopFile.ending.loop = LoopPlay::LoopFile;
        QTest::newRow("a loop-ready file") << loopFile;
        SoundSettings part;
        part.span.fromSeconds = 30.5;
        // Half a second in the start time shows that the tenths typed into the box are not lost on
        // the way.
        part.span.toSeconds = 45;
        QTest::newRow("from 30.5 s to 45 s") << part;
        SoundSettings slower;
        slower.span.tempoPercent = 75;
        QTest::newRow("at 75 %") << slower;
    }

    // Besides the settings, a row gives the text under which the quality must be shown. The Opus
    // row leaves the quality at its default, so its text has to begin with 標準.
    void lossyChoices_data()
    {
        QTest::addColumn<SoundSettings>("chosen");
        QTest::addColumn<QString>("qualityShown");
        SoundSettings mp3;
        mp3.fileFormat = FileFormat::Mp3;
        mp3.quality = 10;
        QTest::newRow("MP3 at its best") << mp3 << QStringLiteral("10 (VBR V0, 約 245 kbps)");
        SoundSettings opus;
        opus.fileFormat = FileFormat::Opus;
        // Matches the rate the dialog puts in force for Opus. With 44100 here the comparison with
        // the engine would fail.
        opus.sampleRate = 48000;
        // The target is chosen in a list that goes with normalising, so rows with a target switch
        // that on as well.
        opus.normalize = true;
        opus.loudnessTarget = -16;
        QTest::newRow("Opus by default, -16 LUFS") << opus << QStringLiteral("標準: 6 (128 kbps)");
        SoundSettings ogg;
        ogg.fileFormat = FileFormat::OggVorbis;
        ogg.quality = 2;
        ogg.normalize = true;
        ogg.loudnessTarget = -23;
        QTest::newRow("Ogg quality 2, -23 LUFS") << ogg << QStringLiteral("2 (約 96 kbps)");
    }

    // A lossy format's quality and the loudness target are kept and shown
    // again at the next start, each quality named by what it means.
    void lossyChoices()
    {
        QFETCH(SoundSettings, chosen);
        QFETCH(QString, qualityShown);
        {
            Rig w;
            // Only the format, the rate, the quality and the loudness differ between rows;
            // choose() takes care of the order in which their controls open up.
            w.script.modal("settingsDialog", [&](QWidget *dialog) {
                choose(dialog, chosen);
                press(dialog, "okButton");
            });
            w.openSettings();
            QVERIFY(w.script.done());
            COMPARE_SETTINGS(w.mainWindow.recording().soundSettings(), chosen);
        }
        Rig again(standardTakes(), AppWindows::Remembered::Keep);
        COMPARE_SETTINGS(again.mainWindow.recording().soundSettings(), chosen);
        QString shownQuality;
        again.script.modal("settingsDialog", [&](QWidget *dialog) {
            // The text is read and not the data, since the wording is what this test adds to the
            // comparison of the settings above.
            shownQuality = control<QComboBox>(dialog, "qualityBox")->currentText();
            press(dialog, "cancelButton");
        });
        again.openSettings();
        QVERIFY(again.script.done());
        QCOMPARE(shownQuality, qualityShown);
    }

    // Opus is made at 48 kHz alone: choosing it shows that rate and keeps it
    // from being changed; a lossless format has no quality to choose, and
    // its rate is free again.
    void opusHasItsOwnRate()
    {
        Rig w;
        // Collects one line per look, so the whole sequence is compared at once and a failure
        // shows the state in which it went wrong.
        QStringList seen;
        w.script.modal("settingsDialog", [&](QWidget *dialog) {
            auto *formats = control<QComboBox>(dialog, "formatBox");
            auto *rates = control<QComboBox>(dialog, "sampleRateBox");
            auto *quality = control<QComboBox>(dialog, "qualityBox");
            // Format, rate, then whether the rate and the quality can be changed, with 1 for yes
            // and 0 for no. At the start this gives "WAV 16 ビット 44100 Hz 1 0".
            auto look = [&] {
                seen << QStringLiteral("%1 %2 %3 %4")
                            .arg(formats->currentText(), rates->currentText())
                            .arg(rates->isEnabled())
                            .arg(quality->isEnabled());
            };
            look();
            formats->setCurrentIndex(formats->findText(QStringLiteral("Opus (48000 Hz)")));
            look();
            formats->setCurrentIndex(formats->findText(QStringLiteral("FLAC 16 ビット")));
            look();
            // Opus is chosen once more before OK, so the values checked at the end are those of
            // the format left selected.
            formats->setCurrentIndex(formats->findText(QStringLiteral("Opus (48000 Hz)")));
            press(dialog, "okButton");
        });
        w.openSettings();
        QVERIFY(w.script.done());
        // Leaving Opus opens the rate again but does not bring 44100 back: the third line still
        // shows 48000 Hz.
        QCOMPARE(seen, (QStringList{"WAV 16 ビット 44100 Hz 1 0", "Opus (48000 Hz) 48000 Hz 0 1",
                                    "FLAC 16 ビット 48000 Hz 1 0"}));
        // The rate was not chosen by hand at any point, so the engine's 48000 comes from the
        // choice of Opus.
        QCOMPARE(w.mainWindow.recording().soundSettings().sampleRate, 48000);
        QCOMPARE(w.mainWindow.recording().soundSettings().fileFormat, FileFormat::Opus);
    }

    // Goes the full round for one set of choices: dialog to engine, storage to a new engine, and
    // from there to the dialog again.
    void synthesizerChoicesAreRemembered()
    {
        QFETCH(SoundSettings, chosen);
        {
            Rig w;
            w.script.modal("settingsDialog", [&](QWidget *dialog) {
                choose(dialog, chosen);
                press(dialog, "okButton");
            });
            // Returns once the handler has pressed OK, so the recording's settings can be compared
            // directly afterwards.
            w.openSettings();
            QVERIFY(w.script.done());
            COMPARE_SETTINGS(w.mainWindow.recording().soundSettings(), chosen);
        }
        Rig again(standardTakes(), AppWindows::Remembered::Keep);
        COMPARE_SETTINGS(again.mainWindow.recording().soundSettings(), chosen);
        const SoundSettings shown = again.shownSettings();
        QVERIFY(again.script.done());
        COMPARE_SETTINGS(shown, chosen);
    }

    // The list in order as the user edits it: 追加 (once per font), 参照...
    // (a DLS file too), 上へ, 下へ and 削除 on the selected font; the order
    // reaches the engine and outlives the run.
    void soundFontListInOrder()
    {
        // The first installed font is the default, so a and b are taken from places 1 and 2, and
        // three fonts are needed.
        const QList<QByteArray> installed = installedSoundFonts();
        if (installed.size() < 3)
            QSKIP("needs three installed soundfonts");
        const QByteArray a = installed.at(1), b = installed.at(2);
        // The list as it stood after each step. Comparing happens after the dialog has closed,
        // where a failed check ends the test and not just the handler.
        QList<QByteArray> steps[6];
        // Both start as true while false is expected, so a handler that did not get this far
        // cannot pass.
        bool upOnFirst = true, downOnLast = true;
        QList<QByteArray> expected;
        {
            Rig w;
            const QByteArray dls = QFile::encodeName(writeFixture(w.path("tiny.dls"), tinyDls()));
            w.script
                .modal("settingsDialog",
                       [&](QWidget *dialog) {
                           auto *list = control<QListWidget>(dialog, "soundFontList");
                           addInstalled(dialog, a);
                           addInstalled(dialog, b);
                           // Added a second time on purpose: the list must still hold it once, in
                           // its first place.
                           addInstalled(dialog, a);
                           // Returns after the file dialog has been answered. The DLS file then
                           // stands last, which makes the list a, b, dls.
                           press(dialog, "browseButton");
                           steps[0] = listedFonts(dialog);
                           // Row 2 is the DLS file. Up once gives a, dls, b.
                           list->setCurrentRow(2);
                           press(dialog, "upButton");
                           steps[1] = listedFonts(dialog);
                           // Pressed again without selecting anew, so the selection has to travel
                           // with the font. The list becomes dls, a, b.
                           press(dialog, "upButton");
                           steps[2] = listedFonts(dialog);
                           // The selected font is now at the top and cannot go higher, so the
                           // button must be disabled.
                           upOnFirst = control<QPushButton>(dialog, "upButton")->isEnabled();
                           // Row 1 holds a at this point; removing it leaves dls, b.
                           list->setCurrentRow(1);
                           press(dialog, "removeButton");
                           steps[3] = listedFonts(dialog);
                           // Row 0 is the DLS file. Moving it down gives b, dls, the order that OK
                           // puts in force.
                           list->setCurrentRow(0);
                           press(dialog, "downButton");
                           steps[4] = listedFonts(dialog);
                           // The moved font is last now and still selected, so there is nowhere
                           // further down for it to go.
                           downOnLast = control<QPushButton>(dialog, "downButton")->isEnabled();
                           press(dialog, "okButton");
                       })
                .fileDialog("soundFontDialog", QFile::decodeName(dls));
            w.openSettings();
            QVERIFY(w.script.done());
            QCOMPARE(steps[0], (QList<QByteArray>{a, b, dls}));
            QCOMPARE(steps[1], (QList<QByteArray>{a, dls, b}));
            QCOMPARE(steps[2], (QList<QByteArray>{dls, a, b}));
            QVERIFY(!upOnFirst);
            QCOMPARE(steps[3], (QList<QByteArray>{dls, b}));
            QCOMPARE(steps[4], (QList<QByteArray>{b, dls}));
            QVERIFY(!downOnLast);
            // Kept outside the block, because the first Rig has ended when the restarted one is
            // compared with it.
            expected = steps[4];
            QCOMPARE(w.mainWindow.recording().soundSettings().soundFonts, expected);
        }
        Rig again(standardTakes(), AppWindows::Remembered::Keep);
        QCOMPARE(again.mainWindow.recording().soundSettings().soundFonts, expected);
        QCOMPARE(again.shownSettings().soundFonts, expected);
        QVERIFY(again.script.done());
    }

    // The one soundfont remembered before there was a list is a list of one.
    void singleRememberedFontIsAList()
    {
        const QByteArray font = otherInstalledFont();
        if (font.isEmpty())
            QSKIP("needs a second installed soundfont");
        // Written before the window is built, as the window must find it on starting. Keep is
        // needed, or the prepared entry would not be what is being tested.
        QSettings().setValue(QStringLiteral("sound/soundFont"), font);
        Rig w(standardTakes(), AppWindows::Remembered::Keep);
        // One stored name becomes a list with that single entry, while an empty list would mean
        // the default font.
        QCOMPARE(w.mainWindow.recording().soundSettings().soundFonts, QList<QByteArray>{font});
    }

    void cancelChangesNothing()
    {
        // Differs from the defaults in format, rate and normalising, so a cancelled change that
        // slipped through would show in the comparison.
        SoundSettings other;
        other.soundFonts = {otherInstalledFont()};
        other.fileFormat = FileFormat::OggVorbis;
        other.sampleRate = 48000;
        other.normalize = true;
        {
            Rig w;
            w.script.modal("settingsDialog", [&](QWidget *dialog) {
                choose(dialog, other);
                press(dialog, "cancelButton");
            });
            // Cancel is checked three times below: in the engine, in the dialog when it is opened
            // again, and after a restart.
            w.openSettings();
            QVERIFY(w.script.done());
            COMPARE_SETTINGS(w.mainWindow.recording().soundSettings(), SoundSettings());
            // Opened again, it shows what is in force, not what was cancelled.
            COMPARE_SETTINGS(w.shownSettings(), SoundSettings());
        }
        Rig again(standardTakes(), AppWindows::Remembered::Keep);
        COMPARE_SETTINGS(again.mainWindow.recording().soundSettings(), SoundSettings());
    }

    // The rows differ in what stands at the chosen path, and the cause separates a file that
    // cannot be read as a soundfont from one that does not exist.
    void fontThatCannotBeLoadedIsRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");   // empty: no such file
        QTest::addColumn<QString>("cause");
        QTest::newRow("text file") << "bad.sf2" << QByteArray("not a soundfont\n") << "読み込めません";
        // The length is given because the text contains zero bytes; without it the array would end
        // at the first of them. Four letters, a four-byte size and four more letters make 12.
        QTest::newRow("other RIFF file") << "sound.sf2" << QByteArray("RIFF\x04\0\0\0WAVE", 12) << "読み込めません";
        QTest::newRow("missing file") << "gone.sf3" << QByteArray() << "ありません";
    }

    void fontThatCannotBeLoadedIsRefused()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(QString, cause);
        Rig w;
        const QString path = w.path(name);
        // For the row with empty content nothing is written, so the path handed to the file dialog
        // leads nowhere.
        if (!content.isEmpty())
            writeFixture(path, content);
        const QList<QByteArray> before{otherInstalledFont()};   // the default when there is no other
        // Starts with an entry that is not expected, so that a list left unread is not taken for
        // an unchanged one.
        QList<QByteArray> after{"unread"};
        QString message;
        w.script
            .modal("settingsDialog",
                   [&](QWidget *dialog) {
                       // One font goes in before the refused one, so that the test can see an
                       // existing list survive.
                       addInstalled(dialog, before.first());
                       // The file dialog and the error message are both answered before this
                       // returns, which is why they are queued after the settings dialog and in
                       // that order.
                       press(dialog, "browseButton");
                       after = listedFonts(dialog);
                       // OK is pressed after the refusal, so the engine receives the list as it
                       // stood and must not receive the rejected path.
                       press(dialog, "okButton");
                   })
            .fileDialog("soundFontDialog", path)
            .messageBox([&](QMessageBox *box) { message = box->text(); });
        w.openSettings();
        QVERIFY(w.script.done());
        // The path tells the user which file was meant and the cause tells why it was refused. The
        // whole message is printed if either is absent.
        QVERIFY2(message.contains(path) && message.contains(cause), qPrintable(message));
        QCOMPARE(after, before);
        QCOMPARE(w.mainWindow.recording().soundSettings().soundFonts, before);
    }

    // The file dialog of a take offers the chosen format's files and adds its
    // extension to a name typed without one.
    // The check box names the level the list beside it chooses, as the user
    // changes it; the dialog fits a small screen.
    void normalizeNamesTheLevelChosen()
    {
        Rig w;
        QStringList named;
        QSize size;
        w.script.modal("settingsDialog", [&](QWidget *dialog) {
            auto *normalize = control<QCheckBox>(dialog, "normalizeBox");
            auto *loudness = control<QComboBox>(dialog, "loudnessBox");
            // Normalising is off by default, so this one click switches it on, and the level is
            // then changed as a user would change it.
            QTest::mouseClick(normalize, Qt::LeftButton, {}, QPoint(4, normalize->height() / 2));
            // Goes through the list in its own order and notes the check box's text after each
            // choice. The text must have changed by the time setCurrentIndex returns.
            for (int i = 0; i < loudness->count(); ++i) {
                loudness->setCurrentIndex(i);
                named << normalize->text();
            }
            // The frame is included, as title bar and borders take up screen space too. It is read
            // while the dialog is still open.
            size = dialog->frameGeometry().size();
            press(dialog, "cancelButton");
        });
        w.openSettings();
        QVERIFY(w.script.done());
        QCOMPARE(named, (QStringList{"音量をそろえる (-1 dBFS)", "音量をそろえる (-14 LUFS)", "音量をそろえる (-16 LUFS)",
                                     "音量をそろえる (-23 LUFS)"}));
        // The dialog with its frame may be at most 1024 wide and 728 high. The measured size is
        // printed on failure, for instance after a new control has made it taller.
        QVERIFY2(size.width() <= 1024 && size.height() <= 768 - 40, qPrintable(QStringLiteral("%1x%2").arg(size.width()).arg(size.height())));
    }

    // Both WAV rows expect the same filters and the same name: the file dialog follows the kind of
    // file, not the sample format.
    void saveDialogFollowsTheFormat_data()
    {
        QTest::addColumn<FileFormat>("format");
        QTest::addColumn<QStringList>("filters");
        QTest::addColumn<QString>("fileName");
        QTest::newRow("WAV 16") << FileFormat::Wav16 << QStringList{"wavファイル (*.wav)", "全てのファイル(*.*) (*)"}
                                << "take.wav";
        QTest::newRow("WAV 32") << FileFormat::WavFloat32
                                << QStringList{"wavファイル (*.wav)", "全てのファイル(*.*) (*)"} << "take.wav";
        QTest::newRow("FLAC 16") << FileFormat::Flac16 << QStringList{"flacファイル (*.flac)", "全てのファイル(*.*) (*)"}
                                 << "take.flac";
        QTest::newRow("Ogg Vorbis") << FileFormat::OggVorbis
                                    << QStringList{"oggファイル (*.ogg)", "全てのファイル(*.*) (*)"} << "take.ogg";
    }

    void saveDialogFollowsTheFormat()
    {
        QFETCH(FileFormat, format);
        QFETCH(QStringList, filters);
        QFETCH(QString, fileName);
        // The takes come from this script's factory, so the test can read the request and end the
        // take itself. It is declared before the Rig and therefore outlives the windows that use
        // it.
        TakeScript takes;
        Rig w(takes.factory());
        const QString midi = writeFixture(w.path("a.mid"), singleNoteMidi(69, 0.3, 79));
        SoundSettings chosen;
        chosen.fileFormat = format;
        // The format is chosen through the dialog and not written into storage, so the test covers
        // the way from the choice to the next take.
        w.script.modal("settingsDialog", [&](QWidget *dialog) {
            choose(dialog, chosen);
            press(dialog, "okButton");
        });
        w.openSettings();
        QVERIFY(w.script.done());

        QStringList shownFilters;
        QString suffix;
        // The MIDI file is asked for first, then the place to save. The second dialog gets a
        // handler of its own because its filters and suffix have to be read while it is open.
        w.script.fileDialog("midiDialog", midi).modal("wavDialog", [&](QWidget *widget) {
            auto *dialog = static_cast<QFileDialog *>(widget);
            shownFilters = dialog->nameFilters();
            suffix = dialog->defaultSuffix();
            // fileNameEdit is the object name of the line edit in Qt's own file dialog.
            auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            // Typed without an extension. With FLAC chosen, "take" has to reach the request as
            // "take.flac".
            edit->setText(w.path("take"));
            QTest::keyClick(edit, Qt::Key_Return);
        });
        QTest::mouseClick(w.startButton(), Qt::LeftButton);
        QVERIFY(w.script.done());
        QCOMPARE(shownFilters, filters);
        QCOMPARE(suffix, extensionOf(format));
        // Checked before the pointer is used below; without a started take there would be no
        // request to read.
        QVERIFY(takes.current);
        QCOMPARE(takes.current->request().outputPath, QFile::encodeName(w.path(fileName)));
        // The request must carry the sound settings as chosen, not just a file name that fits
        // them.
        COMPARE_SETTINGS(takes.current->request().sound, chosen);
        // Ends the take before the Rig is destroyed, so the windows do not go away with it still
        // running.
        takes.finishTake();
    }

    // The name a take was last saved as is offered again with the extension
    // of the newly chosen format, so that Enter does not make a FLAC file
    // named .wav.
    void rememberedNameTakesTheNewExtension()
    {
        TakeScript takes;
        Rig w(takes.factory());
        const QString midi = writeFixture(w.path("a.mid"), singleNoteMidi(69, 0.3, 79));
        // The first take runs with the default format, so the remembered name ends in .wav.
        w.script.fileDialog("midiDialog", midi).fileDialog("wavDialog", w.path("take"));
        QTest::mouseClick(w.startButton(), Qt::LeftButton);
        QVERIFY(w.script.done());
        QCOMPARE(takes.current->request().outputPath, QFile::encodeName(w.path("take.wav")));
        // A batch's files all have one format: no change while a take runs.
        auto *settingsAction = w.mainWindow.findChild<QAction *>("settingsAction");
        // The take has started but not been finished by the script, so this looks at the action in
        // the middle of a run.
        QVERIFY(!settingsAction->isEnabled());
        takes.finishTake();
        // The end of the take may reach the window through the event loop, so the button is waited
        // for before the action is compared.
        QTRY_VERIFY(w.startButton()->isEnabled());
        QVERIFY(settingsAction->isEnabled());

        w.script.modal("settingsDialog", [](QWidget *dialog) {
            SoundSettings flac;
            flac.fileFormat = FileFormat::Flac24;
            choose(dialog, flac);
            press(dialog, "okButton");
        });
        // Possible only now that the action is enabled again; during the take the menu would not
        // have opened the dialog.
        w.openSettings();
        QVERIFY(w.script.done());
        QString offered;
        // The second save dialog is only read. Rejecting it means that no further take starts and
        // nothing has to be finished.
        w.script.fileDialog("midiDialog", midi).modal("wavDialog", [&](QWidget *dialog) {
            offered = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->text();
            static_cast<QDialog *>(dialog)->reject();
        });
        QTest::mouseClick(w.startButton(), Qt::LeftButton);
        QVERIFY(w.script.done());
        // Only the end is compared, as the folder may or may not be part of the offered text.
        // "take.wav" must have become "take.flac", not "take.wav.flac".
        QVERIFY2(offered.endsWith(QStringLiteral("take.flac")), qPrintable(offered));
    }
};

QTEST_MAIN(SettingsDialogTest)
#include "tst_settingsdialog.moc"
