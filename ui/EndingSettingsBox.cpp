#include "ui/EndingSettingsBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QSettings>
#include <QSpinBox>

namespace sorvane {

namespace {

const QString tailKey = QStringLiteral("ending/tail");
const QString tailSecondsKey = QStringLiteral("ending/tailSeconds");
const QString fadeSecondsKey = QStringLiteral("ending/fadeSeconds");
const QString loopKey = QStringLiteral("ending/loop");
const QString loopCountKey = QStringLiteral("ending/loopCount");

// The words stored for the choices.
QString tailName(TailRule tail)
{
    return tail == TailRule::Fixed ? QStringLiteral("fixed") : QStringLiteral("silent");
}

QString loopName(LoopPlay loop)
{
    switch (loop) {
    case LoopPlay::Repeat: return QStringLiteral("repeat");
    case LoopPlay::LoopFile: return QStringLiteral("file");
    case LoopPlay::AsWritten: break;
    }
    return QStringLiteral("written");
}

QDoubleSpinBox *secondsBox(QWidget *parent, const char *name, double least, double most)
{
    auto *box = new QDoubleSpinBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setRange(least, most);
    box->setDecimals(1);
    box->setSingleStep(0.5);
    box->setSuffix(QStringLiteral(" 秒"));
    return box;
}

void selectData(QComboBox *box, const QVariant &data)
{
    box->setCurrentIndex(std::max(0, box->findData(data)));
}

double secondsIn(const QSettings &stored, const QString &key, double most, double fallback)
{
    bool ok = false;
    const double seconds = stored.value(key).toDouble(&ok);
    return ok && seconds >= 0.0 && seconds <= most ? seconds : fallback;
}

} // namespace

EndingSettingsBox::EndingSettingsBox(QWidget *parent)
    : QGroupBox(QStringLiteral("曲の終わり"), parent), tailBox_(new QComboBox(this)),
      tailSecondsBox_(secondsBox(this, "tailSecondsBox", 0.0, PieceEnding::maxTailSeconds)),
      fadeBox_(new QCheckBox(QStringLiteral("最後をフェードアウト"), this)),
      fadeSecondsBox_(secondsBox(this, "fadeSecondsBox", 0.1, PieceEnding::maxFadeSeconds)),
      loopBox_(new QComboBox(this)), loopCountBox_(new QSpinBox(this))
{
    setObjectName(QStringLiteral("endingBox"));
    tailBox_->setObjectName(QStringLiteral("tailBox"));
    fadeBox_->setObjectName(QStringLiteral("fadeBox"));
    loopBox_->setObjectName(QStringLiteral("loopBox"));
    loopCountBox_->setObjectName(QStringLiteral("loopCountBox"));

    tailBox_->addItem(QStringLiteral("音が消えるまで"), tailName(TailRule::UntilSilent));
    tailBox_->addItem(QStringLiteral("最後の音が終わってから"), tailName(TailRule::Fixed));
    loopBox_->addItem(QStringLiteral("ループの印を無視 (書かれたとおり)"), loopName(LoopPlay::AsWritten));
    loopBox_->addItem(QStringLiteral("N 回繰り返してフェードアウト"), loopName(LoopPlay::Repeat));
    loopBox_->addItem(QStringLiteral("ループ用のファイル"), loopName(LoopPlay::LoopFile));
    loopBox_->setToolTip(QStringLiteral(
        "ループの印: コントロールチェンジ 111 (ループの始まり)、116 と 117 (始まりと終わり)、"
        "マーカーかテキストの loopStart と loopEnd。\n"
        "ループ用のファイルは、イントロとループ 1 回分を作り、ループの終わりで鳴り続ける音を"
        "ループの始まりに重ねて、ループの位置を書きます (WAV: smpl チャンク、FLAC と Ogg: LOOPSTART と LOOPLENGTH)"));
    loopCountBox_->setRange(1, PieceEnding::maxLoopCount);
    loopCountBox_->setSuffix(QStringLiteral(" 回"));

    auto *tailRow = new QHBoxLayout;
    tailRow->addWidget(tailBox_, 1);
    tailRow->addWidget(tailSecondsBox_);
    auto *loopRow = new QHBoxLayout;
    loopRow->addWidget(loopBox_, 1);
    loopRow->addWidget(loopCountBox_);
    auto *form = new QFormLayout(this);
    form->addRow(QStringLiteral("終わり:"), tailRow);
    form->addRow(fadeBox_, fadeSecondsBox_);
    form->addRow(QStringLiteral("ループ:"), loopRow);

    connect(tailBox_, &QComboBox::currentIndexChanged, this, &EndingSettingsBox::enableChoices);
    connect(fadeBox_, &QCheckBox::toggled, this, &EndingSettingsBox::enableChoices);
    connect(loopBox_, &QComboBox::currentIndexChanged, this, &EndingSettingsBox::enableChoices);
    setEnding(PieceEnding());
}

// Each amount is open only while its choice needs it; a loop-ready file
// has no fade.
void EndingSettingsBox::enableChoices()
{
    const bool loopFile = loopBox_->currentData() == loopName(LoopPlay::LoopFile);
    tailSecondsBox_->setEnabled(tailBox_->currentData() == tailName(TailRule::Fixed));
    fadeBox_->setEnabled(!loopFile);
    fadeSecondsBox_->setEnabled(!loopFile && fadeBox_->isChecked());
    loopCountBox_->setEnabled(loopBox_->currentData() == loopName(LoopPlay::Repeat));
}

void EndingSettingsBox::setEnding(const PieceEnding &ending)
{
    selectData(tailBox_, tailName(ending.tail));
    tailSecondsBox_->setValue(ending.tailSeconds);
    fadeBox_->setChecked(ending.fadeSeconds > 0);
    fadeSecondsBox_->setValue(ending.fadeSeconds > 0 ? ending.fadeSeconds : 5.0);
    selectData(loopBox_, loopName(ending.loop));
    loopCountBox_->setValue(ending.loopCount);
    enableChoices();
}

PieceEnding EndingSettingsBox::ending() const
{
    PieceEnding ending;
    ending.tail = tailBox_->currentData() == tailName(TailRule::Fixed) ? TailRule::Fixed : TailRule::UntilSilent;
    ending.tailSeconds = tailSecondsBox_->value();
    ending.fadeSeconds = fadeBox_->isChecked() ? fadeSecondsBox_->value() : 0.0;
    for (LoopPlay loop : {LoopPlay::AsWritten, LoopPlay::Repeat, LoopPlay::LoopFile})
        if (loopBox_->currentData() == loopName(loop))
            ending.loop = loop;
    ending.loopCount = loopCountBox_->value();
    return ending;
}

PieceEnding rememberedEnding()
{
    const QSettings stored;
    PieceEnding ending;
    if (stored.value(tailKey).toString() == tailName(TailRule::Fixed))
        ending.tail = TailRule::Fixed;
    ending.tailSeconds = secondsIn(stored, tailSecondsKey, PieceEnding::maxTailSeconds, ending.tailSeconds);
    ending.fadeSeconds = secondsIn(stored, fadeSecondsKey, PieceEnding::maxFadeSeconds, ending.fadeSeconds);
    for (LoopPlay loop : {LoopPlay::Repeat, LoopPlay::LoopFile})
        if (stored.value(loopKey).toString() == loopName(loop))
            ending.loop = loop;
    const int count = stored.value(loopCountKey).toInt();
    if (count >= 1 && count <= PieceEnding::maxLoopCount)
        ending.loopCount = count;
    return ending;
}

void rememberEnding(const PieceEnding &ending)
{
    QSettings stored;
    stored.setValue(tailKey, tailName(ending.tail));
    stored.setValue(tailSecondsKey, ending.tailSeconds);
    stored.setValue(fadeSecondsKey, ending.fadeSeconds);
    stored.setValue(loopKey, loopName(ending.loop));
    stored.setValue(loopCountKey, ending.loopCount);
}

} // namespace sorvane
