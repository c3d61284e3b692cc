#include "ui/SettingsDialog.h"

#include "core/FileQuality.h"
#include "core/UserError.h"
#include "ui/EndingSettingsBox.h"
#include "ui/FailureDisplay.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

namespace sorvane {

namespace {

// One soundfont was all there was before the list: a setting of then is a
// list of one.
const QString soundFontKey = QStringLiteral("sound/soundFont");
const QString soundFontsKey = QStringLiteral("sound/soundFonts");
const QString formatKey = QStringLiteral("sound/format");
const QString sampleRateKey = QStringLiteral("sound/sampleRate");
const QString normalizeKey = QStringLiteral("sound/normalize");
const QString modeKey = QStringLiteral("sound/mode");
const QString reverbKey = QStringLiteral("sound/reverb");
const QString reverbAmountKey = QStringLiteral("sound/reverbAmount");
const QString chorusKey = QStringLiteral("sound/chorus");
const QString chorusAmountKey = QStringLiteral("sound/chorusAmount");
const QString polyphonyKey = QStringLiteral("sound/polyphony");
const QString stemsKey = QStringLiteral("sound/stems");

// The choices of files per channel, as shown and as stored.
struct StemChoice
{
    StemFiles stems;
    const char *settingName;
    const char *shown;
};
const StemChoice stemChoices[] = {
    {StemFiles::None, "none", "作らない"},
    {StemFiles::WithMix, "with-mix", "ミックスのそばに作る"},
    {StemFiles::Only, "only", "チャンネルごとのファイルだけ作る"},
};

StemFiles stemsNamed(const QString &name, StemFiles fallback)
{
    for (const StemChoice &choice : stemChoices)
        if (name == QLatin1String(choice.settingName))
            return choice.stems;
    return fallback;
}

QString stemsName(StemFiles stems)
{
    for (const StemChoice &choice : stemChoices)
        if (choice.stems == stems)
            return QLatin1String(choice.settingName);
    return QStringLiteral("none");
}
const QString qualityKey = QStringLiteral("sound/quality");
const QString loudnessKey = QStringLiteral("sound/loudness");

template <class Widget>
Widget *named(Widget *widget, const char *name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// An effect's amount, 0 to 1, shown while the effect is on.
QDoubleSpinBox *amountBox(QWidget *parent, const char *name, QCheckBox *onBox)
{
    auto *box = named(new QDoubleSpinBox(parent), name);
    box->setRange(0.0, 1.0);
    box->setSingleStep(0.05);
    box->setDecimals(2);
    QObject::connect(onBox, &QCheckBox::toggled, box, &QWidget::setEnabled);
    return box;
}

// A stored amount, else the default.
double amountIn(const QSettings &stored, const QString &key, double fallback)
{
    bool ok = false;
    const double amount = stored.value(key).toDouble(&ok);
    return ok && amount >= 0.0 && amount <= 1.0 ? amount : fallback;
}

void selectData(QComboBox *box, const QVariant &data)
{
    box->setCurrentIndex(std::max(0, box->findData(data)));
}

} // namespace

SettingsDialog::SettingsDialog(SoundFontCatalog soundFonts, QWidget *parent)
    : QDialog(parent),
      soundFonts_(std::move(soundFonts)),
      soundFontList_(named(new QListWidget(this), "soundFontList")),
      soundFontHint_(named(new QLabel(this), "soundFontHint")),
      soundFontBox_(named(new QComboBox(this), "soundFontBox")),
      addButton_(named(new QPushButton(QStringLiteral("追加"), this), "addButton")),
      browseButton_(named(new QPushButton(QStringLiteral("参照..."), this), "browseButton")),
      removeButton_(named(new QPushButton(QStringLiteral("削除"), this), "removeButton")),
      upButton_(named(new QPushButton(QStringLiteral("上へ"), this), "upButton")),
      downButton_(named(new QPushButton(QStringLiteral("下へ"), this), "downButton")),
      formatBox_(named(new QComboBox(this), "formatBox")),
      sampleRateBox_(named(new QComboBox(this), "sampleRateBox")),
      qualityBox_(named(new QComboBox(this), "qualityBox")),
      normalizeBox_(named(new QCheckBox(QStringLiteral("音量をそろえる (-1 dBFS)"), this), "normalizeBox")),
      loudnessBox_(named(new QComboBox(this), "loudnessBox")),
      modeBox_(named(new QComboBox(this), "modeBox")),
      reverbBox_(named(new QCheckBox(QStringLiteral("リバーブ"), this), "reverbBox")),
      reverbAmountBox_(amountBox(this, "reverbAmountBox", reverbBox_)),
      chorusBox_(named(new QCheckBox(QStringLiteral("コーラス"), this), "chorusBox")),
      chorusAmountBox_(amountBox(this, "chorusAmountBox", chorusBox_)),
      polyphonyBox_(named(new QSpinBox(this), "polyphonyBox")),
      stemsBox_(named(new QComboBox(this), "stemsBox")),
      endingBox_(new EndingSettingsBox(this)),
      soundFontDialog_(this, FileDialog::Mode::Open, QStringLiteral("サウンドフォント (*.sf2 *.sf3 *.dls)|*.sf2 *.sf3 *.dls"),
                       QString(), QStringLiteral("soundFontDialog"))
{
    setObjectName(QStringLiteral("settingsDialog"));
    setWindowTitle(QStringLiteral("設定"));

    // The default is kept as an empty list, so that it follows the system's
    // default soundfont should that change.
    const QList<QByteArray> installed = soundFonts_.list ? soundFonts_.list() : QList<QByteArray>();
    for (const QByteArray &font : installed)
        soundFontBox_->addItem(displayPath(font), font);
    soundFontBox_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    soundFontBox_->setMinimumContentsLength(36);
    soundFontHint_->setText(installed.isEmpty()
                                ? QStringLiteral("音色は上のものから順に探します。空のときは既定のサウンドフォントを使います")
                                : QStringLiteral("音色は上のものから順に探します。空のときは既定 (%1) を使います")
                                      .arg(displayPath(installed.constFirst())));
    soundFontHint_->setWordWrap(true);
    soundFontList_->setMaximumHeight(soundFontList_->fontMetrics().height() * 6);
    connect(addButton_, &QPushButton::clicked, this,
            [this] { addSoundFont(soundFontBox_->currentData().toByteArray()); });
    connect(browseButton_, &QPushButton::clicked, this, &SettingsDialog::browseClicked);
    connect(removeButton_, &QPushButton::clicked, this, [this] { delete soundFontList_->currentItem(); });
    connect(upButton_, &QPushButton::clicked, this, [this] { moveSelectedSoundFont(-1); });
    connect(downButton_, &QPushButton::clicked, this, [this] { moveSelectedSoundFont(1); });
    connect(soundFontList_, &QListWidget::currentRowChanged, this, &SettingsDialog::updateSoundFontButtons);
    addButton_->setEnabled(!installed.isEmpty());

    for (FileFormat format : allFileFormats())
        formatBox_->addItem(displayNameOf(format), settingNameOf(format));
    for (int rate : SoundSettings::sampleRates)
        sampleRateBox_->addItem(QStringLiteral("%1 Hz").arg(rate), rate);
    connect(formatBox_, &QComboBox::currentIndexChanged, this, &SettingsDialog::formatChanged);
    qualityBox_->setToolTip(QStringLiteral("0 (小さいファイル) から 10 (最良の音)"));
    loudnessBox_->addItem(QStringLiteral("最大ピーク -1 dBFS"), 0.0);
    for (double target : SoundSettings::loudnessTargets)
        loudnessBox_->addItem(QStringLiteral("ラウドネス %1 LUFS").arg(target), target);
    loudnessBox_->setToolTip(QStringLiteral("ラウドネス (EBU R128) をそろえます。ピークは -1 dBFS を超えません"));
    connect(normalizeBox_, &QCheckBox::toggled, loudnessBox_, &QWidget::setEnabled);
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

    auto *soundFontButtons = new QVBoxLayout;
    for (QPushButton *button : {removeButton_, upButton_, downButton_})
        soundFontButtons->addWidget(button);
    soundFontButtons->addStretch();
    auto *soundFontRows = new QHBoxLayout;
    soundFontRows->addWidget(soundFontList_, 1);
    soundFontRows->addLayout(soundFontButtons);
    auto *soundFontAdding = new QHBoxLayout;
    soundFontAdding->addWidget(soundFontBox_, 1);
    soundFontAdding->addWidget(addButton_);
    soundFontAdding->addWidget(browseButton_);
    auto *soundFontColumn = new QVBoxLayout;
    soundFontColumn->addLayout(soundFontRows);
    soundFontColumn->addLayout(soundFontAdding);
    soundFontColumn->addWidget(soundFontHint_);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("サウンドフォント:"), soundFontColumn);
    form->addRow(QStringLiteral("形式:"), formatBox_);
    form->addRow(QStringLiteral("品質:"), qualityBox_);
    form->addRow(QStringLiteral("サンプリング周波数:"), sampleRateBox_);
    form->addRow(normalizeBox_, loudnessBox_);
    form->addRow(QStringLiteral("音源モード:"), modeBox_);
    form->addRow(reverbBox_, reverbAmountBox_);
    form->addRow(chorusBox_, chorusAmountBox_);
    polyphonyBox_->setRange(SoundSettings::minPolyphony, SoundSettings::maxPolyphony);
    form->addRow(QStringLiteral("最大同時発音数:"), polyphonyBox_);
    for (const StemChoice &choice : stemChoices)
        stemsBox_->addItem(QString::fromUtf8(choice.shown), QLatin1String(choice.settingName));
    stemsBox_->setToolTip(QStringLiteral("音のある MIDI チャンネルごとに、そのチャンネルの音だけのファイルを作ります "
                                         "(例: 曲 (ch01 Acoustic Grand Piano).wav)。足し合わせるとミックスになります"));
    form->addRow(QStringLiteral("チャンネルごとのファイル:"), stemsBox_);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(endingBox_);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    setSettings(SoundSettings());
}

void SettingsDialog::setSettings(const SoundSettings &settings)
{
    soundFontList_->clear();
    for (const QByteArray &font : settings.soundFonts)
        addSoundFont(font);
    soundFontList_->setCurrentRow(-1);
    updateSoundFontButtons();
    selectData(formatBox_, settingNameOf(settings.fileFormat));
    selectData(sampleRateBox_, settings.sampleRate);
    formatChanged();
    selectData(qualityBox_, settings.quality);
    normalizeBox_->setChecked(settings.normalize);
    selectData(loudnessBox_, settings.loudnessTarget);
    loudnessBox_->setEnabled(settings.normalize);
    selectData(modeBox_, SoundSettings::modeName(settings.mode));
    reverbBox_->setChecked(settings.reverb);
    reverbAmountBox_->setValue(settings.reverbAmount);
    reverbAmountBox_->setEnabled(settings.reverb);
    chorusBox_->setChecked(settings.chorus);
    chorusAmountBox_->setValue(settings.chorusAmount);
    chorusAmountBox_->setEnabled(settings.chorus);
    polyphonyBox_->setValue(settings.polyphony);
    selectData(stemsBox_, stemsName(settings.stems));
    endingBox_->setEnding(settings.ending);
}

SoundSettings SettingsDialog::settings() const
{
    SoundSettings settings;
    for (int row = 0; row < soundFontList_->count(); ++row)
        settings.soundFonts.append(soundFontList_->item(row)->data(Qt::UserRole).toByteArray());
    settings.fileFormat = fileFormatFromSettingName(formatBox_->currentData().toString()).value_or(FileFormat::Wav16);
    settings.sampleRate = rateFor(settings.fileFormat, sampleRateBox_->currentData().toInt());
    settings.quality = rowOf(settings.fileFormat).lossy ? qualityBox_->currentData().toInt() : fileQuality::formatDefault;
    settings.normalize = normalizeBox_->isChecked();
    settings.loudnessTarget = loudnessBox_->currentData().toDouble();
    settings.mode = SoundSettings::modeNamed(modeBox_->currentData().toString()).value_or(SoundMode::Auto);
    settings.reverb = reverbBox_->isChecked();
    settings.reverbAmount = reverbAmountBox_->value();
    settings.chorus = chorusBox_->isChecked();
    settings.chorusAmount = chorusAmountBox_->value();
    settings.polyphony = polyphonyBox_->value();
    settings.stems = stemsNamed(stemsBox_->currentData().toString(), StemFiles::None);
    settings.ending = endingBox_->ending();
    return settings;
}

void SettingsDialog::formatChanged()
{
    const FileFormat format =
        fileFormatFromSettingName(formatBox_->currentData().toString()).value_or(FileFormat::Wav16);
    const FileFormatRow &row = rowOf(format);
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
    if (row.onlyRate > 0)
        selectData(sampleRateBox_, row.onlyRate);
    sampleRateBox_->setEnabled(row.onlyRate == 0);
}

void SettingsDialog::addSoundFont(const QByteArray &path)
{
    for (int row = 0; row < soundFontList_->count(); ++row)
        if (soundFontList_->item(row)->data(Qt::UserRole).toByteArray() == path)
            return soundFontList_->setCurrentRow(row);
    auto *item = new QListWidgetItem(displayPath(path), soundFontList_);
    item->setData(Qt::UserRole, path);
    soundFontList_->setCurrentItem(item);
}

void SettingsDialog::moveSelectedSoundFont(int by)
{
    const int row = soundFontList_->currentRow();
    const int to = row + by;
    if (row < 0 || to < 0 || to >= soundFontList_->count())
        return;
    soundFontList_->insertItem(to, soundFontList_->takeItem(row));
    soundFontList_->setCurrentRow(to);
}

void SettingsDialog::updateSoundFontButtons()
{
    const int row = soundFontList_->currentRow();
    removeButton_->setEnabled(row >= 0);
    upButton_->setEnabled(row > 0);
    downButton_->setEnabled(row >= 0 && row < soundFontList_->count() - 1);
}

// A font that is refused leaves the list as it was.
void SettingsDialog::browseClicked()
{
    runHandler(this, [this] {
        if (!soundFontDialog_.execute())
            return;
        const QByteArray path = soundFontDialog_.fileName();
        if (soundFonts_.check)
            soundFonts_.check(path);
        addSoundFont(path);
    });
}

SoundSettings rememberedSoundSettings()
{
    const QSettings stored;
    SoundSettings settings;
    if (stored.contains(soundFontsKey)) {
        for (const QVariant &font : stored.value(soundFontsKey).toList())
            if (!font.toByteArray().isEmpty())
                settings.soundFonts.append(font.toByteArray());
    } else if (const QByteArray font = stored.value(soundFontKey).toByteArray(); !font.isEmpty()) {
        settings.soundFonts = {font};
    }
    settings.fileFormat = fileFormatFromSettingName(stored.value(formatKey).toString()).value_or(settings.fileFormat);
    const int rate = stored.value(sampleRateKey).toInt();
    if (std::find(std::begin(SoundSettings::sampleRates), std::end(SoundSettings::sampleRates), rate)
        != std::end(SoundSettings::sampleRates))
        settings.sampleRate = rate;
    settings.sampleRate = rateFor(settings.fileFormat, settings.sampleRate);
    bool ok = false;
    const int quality = stored.value(qualityKey).toInt(&ok);
    if (ok && quality >= fileQuality::lowest && quality <= fileQuality::highest)
        settings.quality = quality;
    settings.normalize = stored.value(normalizeKey, settings.normalize).toBool();
    const double loudness = stored.value(loudnessKey).toDouble();
    if (std::find(std::begin(SoundSettings::loudnessTargets), std::end(SoundSettings::loudnessTargets), loudness)
        != std::end(SoundSettings::loudnessTargets))
        settings.loudnessTarget = loudness;
    settings.mode = SoundSettings::modeNamed(stored.value(modeKey).toString()).value_or(settings.mode);
    settings.reverb = stored.value(reverbKey, settings.reverb).toBool();
    settings.reverbAmount = amountIn(stored, reverbAmountKey, settings.reverbAmount);
    settings.chorus = stored.value(chorusKey, settings.chorus).toBool();
    settings.chorusAmount = amountIn(stored, chorusAmountKey, settings.chorusAmount);
    const int polyphony = stored.value(polyphonyKey).toInt();
    if (polyphony >= SoundSettings::minPolyphony && polyphony <= SoundSettings::maxPolyphony)
        settings.polyphony = polyphony;
    settings.stems = stemsNamed(stored.value(stemsKey).toString(), settings.stems);
    settings.ending = rememberedEnding();
    return settings;
}

void rememberSoundSettings(const SoundSettings &settings)
{
    QSettings stored;
    stored.remove(soundFontKey);
    QVariantList fonts;
    for (const QByteArray &font : settings.soundFonts)
        fonts.append(font);
    if (fonts.isEmpty())
        stored.remove(soundFontsKey);   // as no setting at all: the default
    else
        stored.setValue(soundFontsKey, fonts);
    stored.setValue(formatKey, settingNameOf(settings.fileFormat));
    stored.setValue(sampleRateKey, settings.sampleRate);
    stored.setValue(normalizeKey, settings.normalize);
    stored.setValue(modeKey, SoundSettings::modeName(settings.mode));
    stored.setValue(reverbKey, settings.reverb);
    stored.setValue(reverbAmountKey, settings.reverbAmount);
    stored.setValue(chorusKey, settings.chorus);
    stored.setValue(chorusAmountKey, settings.chorusAmount);
    stored.setValue(polyphonyKey, settings.polyphony);
    stored.setValue(stemsKey, stemsName(settings.stems));
    rememberEnding(settings.ending);
    stored.setValue(qualityKey, settings.quality);
    stored.setValue(loudnessKey, settings.loudnessTarget);
}

QString saveFiltersOf(FileFormat format)
{
    return QString::fromUtf8(rowOf(format).saveFilter) + QStringLiteral("|全てのファイル(*.*)|*.*");
}

} // namespace sorvane
