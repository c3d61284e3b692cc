/*
 * Builds the settings dialog and carries a SoundSettings through it: setSettings() spreads one
 * over the font list, the dialog's own controls and three boxes, and settings() gathers a new one
 * from the same places. Some controls depend on others. The format decides the quality steps and
 * whether the rate can be chosen, each effect's switch opens its amount, and the loudness is named
 * on the normalize check box. Signals keep these in step while the user works, and setSettings()
 * does the same by direct calls, since Qt sends no change signal when a value stays the same.
 */
#include "ui/SettingsDialog.h"

#include "core/FileQuality.h"
#include "core/StoredSettings.h"
#include "ui/EndingSettingsBox.h"
#include "ui/PartSettingsBox.h"
#include "ui/RangeSettingsBox.h"
#include "ui/SoundFontListBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

namespace sorvane {

namespace {

const QString formatKey = QStringLiteral("sound/format");
const QString rateKey = QStringLiteral("sound/sampleRate");
const QString normalizeKey = QStringLiteral("sound/normalize");
const QString loudnessKey = QStringLiteral("sound/loudness");

QFormLayout *formOf(QGroupBox *group)
{
    // The cast holds for boxes made by group(), which gives each a QFormLayout.
    return static_cast<QFormLayout *>(group->layout());
}

QGroupBox *group(const QString &title, QWidget *parent, const char *name)
{
    auto *box = new QGroupBox(title, parent);
    box->setObjectName(QLatin1String(name));
    new QFormLayout(box);
    return box;
}

} // namespace

SettingsDialog::SettingsDialog(SoundFontCatalog soundFonts, QWidget *parent)
    : QDialog(parent), soundFonts_(new SoundFontListBox(std::move(soundFonts), this)),
      qualityBox_(new QComboBox(this)), endingBox_(new EndingSettingsBox(this)),
      partBox_(new PartSettingsBox(this)), rangeBox_(new RangeSettingsBox(this))
{
    setObjectName(QStringLiteral("settingsDialog"));
    setWindowTitle(QStringLiteral("設定"));

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *okButton = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    okButton->setObjectName(QStringLiteral("okButton"));
    okButton->setDefault(true);
    buttons->addButton(QStringLiteral("キャンセル"), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("cancelButton"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // Two columns, so that the dialog fits a small screen as it grows.
    auto *right = new QVBoxLayout;
    right->addWidget(fileGroup());
    right->addWidget(endingBox_);
    right->addWidget(rangeBox_);
    right->addStretch();
    auto *columns = new QHBoxLayout;
    columns->addWidget(soundGroup());
    columns->addLayout(right);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(columns);
    layout->addWidget(partBox_);
    layout->addWidget(buttons);
    // The dialog keeps to its size hint, so the user cannot resize it and it follows a change in
    // its content.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Last, because setSettings() looks the controls up by key and uses them without a null test,
    // so both groups must have been built.
    setSettings(SoundSettings());
}

QGroupBox *SettingsDialog::soundGroup()
{
    QGroupBox *sound = group(QStringLiteral("音"), this, "soundGroup");
    QFormLayout *form = formOf(sound);
    // The list takes the group's width, under its name.
    form->addRow(new QLabel(settingOfKey(QStringLiteral("sound/soundFonts"))->label, sound));
    form->addRow(soundFonts_);
    form->addRow(settingOfKey(QStringLiteral("sound/mode"))->label, controls_.add(QStringLiteral("sound/mode"), this));
    // Each effect's amount beside its switch, open while it is on.
    for (const char *effect : {"sound/reverb", "sound/chorus"}) {
        // The amount's key is the switch's with Amount added: sound/reverb leads to
        // sound/reverbAmount.
        const QString key = QLatin1String(effect);
        auto *on = static_cast<QCheckBox *>(controls_.add(key, this));
        QWidget *amount = controls_.add(key + QStringLiteral("Amount"), this);
        connect(on, &QCheckBox::toggled, amount, &QWidget::setEnabled);
        form->addRow(on, amount);
    }
    for (const char *key : {"sound/polyphony", "sound/interpolation"})
        form->addRow(settingOfKey(QLatin1String(key))->label, controls_.add(QLatin1String(key), this));
    return sound;
}

QGroupBox *SettingsDialog::fileGroup()
{
    QGroupBox *file = group(QStringLiteral("ファイル"), this, "fileGroup");
    QFormLayout *form = formOf(file);
    QWidget *format = controls_.add(formatKey, this);
    form->addRow(settingOfKey(formatKey)->label, format);
    const QString qualityKey = QStringLiteral("sound/quality");
    // The items of this list change with the format, so it is not made by add(); formatChanged()
    // fills it.
    controls_.keep(qualityKey, qualityBox_);
    qualityBox_->setToolTip(settingOfKey(qualityKey)->toolTip);
    form->addRow(settingOfKey(qualityKey)->label, qualityBox_);
    form->addRow(settingOfKey(rateKey)->label, controls_.add(rateKey, this));
    auto *normalize = static_cast<QCheckBox *>(controls_.add(normalizeKey, this));
    auto *loudness = static_cast<QComboBox *>(controls_.add(loudnessKey, this));
    form->addRow(normalize, loudness);
    const QString stems = QStringLiteral("sound/stems");
    form->addRow(settingOfKey(stems)->label, controls_.add(stems, this));

    connect(static_cast<QComboBox *>(format), &QComboBox::currentIndexChanged, this, &SettingsDialog::formatChanged);
    connect(normalize, &QCheckBox::toggled, loudness, &QWidget::setEnabled);
    connect(loudness, &QComboBox::currentIndexChanged, this, &SettingsDialog::loudnessChanged);
    return file;
}

void SettingsDialog::setSettings(const SoundSettings &settings)
{
    soundFonts_->setFonts(settings.soundFonts);
    controls_.show(settings);
    // Called even if the format did not change, as on the first run, when the quality list may
    // still be empty because no signal has come.
    formatChanged();
    controls_.show(settings);       // the quality among the format's steps
    // toggled comes only on a change, so a switch already in the right state would leave its
    // amount as it was.
    for (const char *effect : {"sound/reverb", "sound/chorus"})
        controls_.control(QLatin1String(effect) + QStringLiteral("Amount"))
            ->setEnabled(static_cast<QCheckBox *>(controls_.control(QLatin1String(effect)))->isChecked());
    controls_.control(loudnessKey)->setEnabled(settings.normalize);
    loudnessChanged();
    endingBox_->setSettings(settings);
    partBox_->setSettings(settings);
    rangeBox_->setSettings(settings);
}

SoundSettings SettingsDialog::settings() const
{
    // Starts from the defaults, so a setting without a control here comes out as its default,
    // whatever setSettings() was given.
    SoundSettings settings;
    settings.soundFonts = soundFonts_->fonts();
    controls_.apply(settings);
    endingBox_->apply(settings);
    partBox_->apply(settings);
    rangeBox_->apply(settings);
    return settings;
}

void SettingsDialog::formatChanged()
{
    const auto *formatBox = static_cast<QComboBox *>(controls_.control(formatKey));
    // A name that is not a known format falls back to Wav16.
    const FileFormat format = fileFormatFromSettingName(formatBox->currentData().toString()).value_or(FileFormat::Wav16);
    const FileFormatRow &row = rowOf(format);
    // Read before clear(), which would lose it. Going from one lossy format to another keeps the
    // step: with step 3 chosen, the new list opens at its own step 3. A lossless format leaves
    // only formatDefault, so coming back from it opens at the default.
    const QVariant quality = qualityBox_->currentData();
    qualityBox_->clear();
    if (row.lossy) {
        qualityBox_->addItem(
            QStringLiteral("標準: %1").arg(fileQuality::label(format, fileQuality::defaultFor(format))),
            fileQuality::formatDefault);
        for (int step = fileQuality::highest; step >= fileQuality::lowest; --step)
            qualityBox_->addItem(fileQuality::label(format, step), step);
        selectData(qualityBox_, quality.isValid() ? quality : QVariant(fileQuality::formatDefault));
    } else {
        qualityBox_->addItem(QStringLiteral("劣化なし"), fileQuality::formatDefault);
    }
    qualityBox_->setEnabled(row.lossy);
    // Opus is made at its one rate: the rate chosen for the others waits.
    QWidget *rates = controls_.control(rateKey);
    // The list's data is text, so a rate of 48000 is looked up as "48000"; at 0 the user may
    // choose the rate.
    if (row.onlyRate > 0)
        selectData(rates, QString::number(row.onlyRate));
    rates->setEnabled(row.onlyRate == 0);
}

void SettingsDialog::loudnessChanged()
{
    const double target = static_cast<QComboBox *>(controls_.control(loudnessKey))->currentData().toDouble();
    // A target of 0 stands for peak normalizing, so the label names normalizedPeakDb in dBFS; any
    // other number is a loudness, so -14 reads as -14 LUFS.
    const QString level = target == 0.0 ? QStringLiteral("%1 dBFS").arg(SoundSettings::normalizedPeakDb)
                                        : QStringLiteral("%1 LUFS").arg(target);
    static_cast<QCheckBox *>(controls_.control(normalizeKey))
        ->setText(QStringLiteral("%1 (%2)").arg(settingOfKey(normalizeKey)->label, level));
}

SoundSettings rememberedSoundSettings()
{
    // A QSettings made without arguments uses the organization and application names set on
    // QCoreApplication, so those must be set before this call and be the same when storing.
    return storedSoundSettings(QSettings());
}

void rememberSoundSettings(const SoundSettings &settings)
{
    QSettings stored;
    storeSoundSettings(stored, settings);
}

QString saveFiltersOf(FileFormat format)
{
    // Each file type is a name and a pattern parted by |, so another | joins the two types.
    return QString::fromUtf8(rowOf(format).saveFilter) + QStringLiteral("|全てのファイル(*.*)|*.*");
}

} // namespace sorvane
