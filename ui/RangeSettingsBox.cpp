/*
 * Makes the start, end and tempo controls from their table rows and lets controls_ carry values
 * between them and a SoundSettings.
 */
#include "ui/RangeSettingsBox.h"

#include <QDoubleSpinBox>
#include <QFormLayout>

namespace sorvane {

namespace {

const QString fromKey = QStringLiteral("span/from");
const QString toKey = QStringLiteral("span/to");
const QString tempoKey = QStringLiteral("span/tempo");

} // namespace

RangeSettingsBox::RangeSettingsBox(QWidget *parent) : QGroupBox(QStringLiteral("曲の範囲と速さ"), parent)
{
    setObjectName(QStringLiteral("rangeBox"));
    auto *form = new QFormLayout(this);
    // 0 is the piece's own start and end: said in words.
    auto *from = static_cast<QDoubleSpinBox *>(controls_.add(fromKey, this));
    // The text replaces the number at the box's minimum, so it shows at 0 only while the row's
    // minimum is 0. The cast above needs a row that settingControl turns into a QDoubleSpinBox.
    from->setSpecialValueText(QStringLiteral("曲の始め"));
    from->setToolTip(QStringLiteral("それまでの音色、ペダル、ピッチベンドなどを引き継ぎ、押さえたままの音も鳴らして始めます"));
    auto *to = static_cast<QDoubleSpinBox *>(controls_.add(toKey, this));
    to->setSpecialValueText(QStringLiteral("曲の終わりまで"));
    to->setToolTip(QStringLiteral("ここで音を離し、余韻は「曲の終わり」の設定のとおりにします"));
    // Only the tempo reaches add() here, as the other two are already made.
    for (const QString &key : {fromKey, toKey, tempoKey})
        form->addRow(settingOfKey(key)->label, key == fromKey ? from : key == toKey ? to : controls_.add(key, this));
    setSettings(SoundSettings());
}

void RangeSettingsBox::setSettings(const SoundSettings &settings)
{
    controls_.show(settings);
}

void RangeSettingsBox::apply(SoundSettings &settings) const
{
    controls_.apply(settings);
}

} // namespace sorvane
