#include "ui/SettingsDialog.h"

#include "core/UserError.h"
#include "ui/FailureDisplay.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>
#include <algorithm>

namespace {

const QString soundFontKey = QStringLiteral("sound/soundFont");
const QString formatKey = QStringLiteral("sound/format");
const QString sampleRateKey = QStringLiteral("sound/sampleRate");
const QString normalizeKey = QStringLiteral("sound/normalize");
const QString modeKey = QStringLiteral("sound/mode");

template <class Widget>
Widget *named(Widget *widget, const char *name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

void selectData(QComboBox *box, const QVariant &data)
{
    box->setCurrentIndex(std::max(0, box->findData(data)));
}

} // namespace

SettingsDialog::SettingsDialog(SoundFontCatalog soundFonts, QWidget *parent)
    : QDialog(parent),
      soundFonts_(std::move(soundFonts)),
      soundFontBox_(named(new QComboBox(this), "soundFontBox")),
      browseButton_(named(new QPushButton(QStringLiteral("参照..."), this), "browseButton")),
      formatBox_(named(new QComboBox(this), "formatBox")),
      sampleRateBox_(named(new QComboBox(this), "sampleRateBox")),
      normalizeBox_(named(new QCheckBox(QStringLiteral("音量をそろえる (-1 dBFS)"), this), "normalizeBox")),
      modeBox_(named(new QComboBox(this), "modeBox")),
      soundFontDialog_(this, FileDialog::Mode::Open, QStringLiteral("サウンドフォント (*.sf2 *.sf3)|*.sf2 *.sf3"),
                       QString(), QStringLiteral("soundFontDialog"))
{
    setObjectName(QStringLiteral("settingsDialog"));
    setWindowTitle(QStringLiteral("設定"));

    // The default is kept as "no choice", so that it follows the system's
    // default soundfont should that change.
    const QList<QByteArray> installed = soundFonts_.list ? soundFonts_.list() : QList<QByteArray>();
    soundFontBox_->addItem(installed.isEmpty() ? QStringLiteral("既定")
                                               : QStringLiteral("既定 (%1)").arg(displayPath(installed.constFirst())),
                           QByteArray());
    for (qsizetype i = 1; i < installed.size(); ++i)
        soundFontBox_->addItem(displayPath(installed.at(i)), installed.at(i));
    soundFontBox_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    soundFontBox_->setMinimumContentsLength(36);
    connect(browseButton_, &QPushButton::clicked, this, &SettingsDialog::browseClicked);

    for (FileFormat format : allFileFormats())
        formatBox_->addItem(displayNameOf(format), settingNameOf(format));
    for (int rate : SoundSettings::sampleRates)
        sampleRateBox_->addItem(QStringLiteral("%1 Hz").arg(rate), rate);
    const std::pair<SoundMode, QString> modes[] = {{SoundMode::Auto, QStringLiteral("自動")},
                                                   {SoundMode::Gm, QStringLiteral("GM")},
                                                   {SoundMode::Gs, QStringLiteral("GS")},
                                                   {SoundMode::Xg, QStringLiteral("XG")}};
    for (const auto &[mode, label] : modes)
        modeBox_->addItem(label, SoundSettings::modeName(mode));
    modeBox_->setToolTip(QStringLiteral("自動: ファイルの先頭のリセット (GM, GM2, GS, XG) に従います。なければ GS です"));

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *okButton = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    okButton->setObjectName(QStringLiteral("okButton"));
    okButton->setDefault(true);
    buttons->addButton(QStringLiteral("キャンセル"), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("cancelButton"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *soundFontRow = new QHBoxLayout;
    soundFontRow->addWidget(soundFontBox_, 1);
    soundFontRow->addWidget(browseButton_);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("サウンドフォント:"), soundFontRow);
    form->addRow(QStringLiteral("形式:"), formatBox_);
    form->addRow(QStringLiteral("サンプリング周波数:"), sampleRateBox_);
    form->addRow(normalizeBox_);
    form->addRow(QStringLiteral("音源モード:"), modeBox_);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    setSettings(SoundSettings());
}

void SettingsDialog::setSettings(const SoundSettings &settings)
{
    selectSoundFont(settings.soundFont);
    selectData(formatBox_, settingNameOf(settings.fileFormat));
    selectData(sampleRateBox_, settings.sampleRate);
    normalizeBox_->setChecked(settings.normalize);
    selectData(modeBox_, SoundSettings::modeName(settings.mode));
}

SoundSettings SettingsDialog::settings() const
{
    SoundSettings settings;
    settings.soundFont = soundFontBox_->currentData().toByteArray();
    settings.fileFormat = fileFormatFromSettingName(formatBox_->currentData().toString()).value_or(FileFormat::Wav16);
    settings.sampleRate = sampleRateBox_->currentData().toInt();
    settings.normalize = normalizeBox_->isChecked();
    settings.mode = SoundSettings::modeNamed(modeBox_->currentData().toString()).value_or(SoundMode::Auto);
    return settings;
}

void SettingsDialog::selectSoundFont(const QByteArray &path)
{
    int index = soundFontBox_->findData(path);
    if (index < 0) {
        soundFontBox_->addItem(displayPath(path), path);
        index = soundFontBox_->count() - 1;
    }
    soundFontBox_->setCurrentIndex(index);
}

// A font that is refused leaves the choice as it was.
void SettingsDialog::browseClicked()
{
    runHandler(this, [this] {
        if (!soundFontDialog_.execute())
            return;
        const QByteArray path = soundFontDialog_.fileName();
        if (soundFonts_.check)
            soundFonts_.check(path);
        selectSoundFont(path);
    });
}

SoundSettings rememberedSoundSettings()
{
    const QSettings stored;
    SoundSettings settings;
    settings.soundFont = stored.value(soundFontKey).toByteArray();
    settings.fileFormat = fileFormatFromSettingName(stored.value(formatKey).toString()).value_or(settings.fileFormat);
    const int rate = stored.value(sampleRateKey).toInt();
    if (std::find(std::begin(SoundSettings::sampleRates), std::end(SoundSettings::sampleRates), rate)
        != std::end(SoundSettings::sampleRates))
        settings.sampleRate = rate;
    settings.normalize = stored.value(normalizeKey, settings.normalize).toBool();
    settings.mode = SoundSettings::modeNamed(stored.value(modeKey).toString()).value_or(settings.mode);
    return settings;
}

void rememberSoundSettings(const SoundSettings &settings)
{
    QSettings stored;
    stored.setValue(soundFontKey, settings.soundFont);
    stored.setValue(formatKey, settingNameOf(settings.fileFormat));
    stored.setValue(sampleRateKey, settings.sampleRate);
    stored.setValue(normalizeKey, settings.normalize);
    stored.setValue(modeKey, SoundSettings::modeName(settings.mode));
}

QString saveFiltersOf(FileFormat format)
{
    return QString::fromUtf8(rowOf(format).saveFilter) + QStringLiteral("|全てのファイル(*.*)|*.*");
}
