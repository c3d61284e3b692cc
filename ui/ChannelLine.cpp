/*
 * Builds a row of equally wide cells for one setting and translates between them and a QVariant.
 * The constructor picks the type of cell from the row, and value() and setValue() rely on that
 * choice when they cast the cells back. A Channels row travels as an int with one bit per channel,
 * another row as a map from channel to number in which a channel at unset_ has no entry.
 */
#include "ui/ChannelLine.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMap>
#include <QSpinBox>

namespace sorvane {

namespace {

// Without margins or gaps, sixteen cells take 16 * 46 = 736 pixels. The lines and channelNumbers()
// share this layout, which keeps their columns in step.
QHBoxLayout *cellsLayout(QWidget *line)
{
    auto *layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

// A number's box, narrow: no arrows (the wheel and the keys still step it).
QWidget *numberCell(const SettingRow &row, QWidget *parent)
{
    // Where a row has a none value, the range reaches down to it, and row.unset must be set. Qt
    // shows the special text only at the minimum, so the dash appears just when the box holds the
    // unset value.
    const double lowest = row.noneBelowRange() ? *row.unset : row.minimum;
    QAbstractSpinBox *box;
    if (row.decimals > 0) {
        auto *decimal = new QDoubleSpinBox(parent);
        // The decimals come before the range because QDoubleSpinBox rounds its limits to the
        // decimals in force, two by default.
        decimal->setDecimals(row.decimals);
        decimal->setRange(lowest, row.maximum);
        decimal->setSingleStep(1.0);
        box = decimal;
    } else {
        auto *whole = new QSpinBox(parent);
        whole->setRange(int(lowest), int(row.maximum));
        box = whole;
    }
    // A value below the range is none: the file's own.
    if (row.noneBelowRange())
        box->setSpecialValueText(QStringLiteral("-"));
    box->setButtonSymbols(QAbstractSpinBox::NoButtons);
    box->setAlignment(Qt::AlignRight);
    return box;
}

} // namespace

ChannelLine::ChannelLine(const SettingRow &row, QWidget *parent)
    : QWidget(parent), kind_(row.kind), unset_(row.unset.value_or(0))
{
    QHBoxLayout *layout = cellsLayout(this);
    for (int channel = 0; channel < channels; ++channel) {
        // A check box only as wide as its box, in the middle of its column,
        // so that a click on it hits it.
        auto *column = new QWidget(this);
        column->setFixedWidth(cellWidth);
        QHBoxLayout *centred = cellsLayout(column);
        QWidget *cell = kind_ == SettingKind::Channels ? new QCheckBox(column) : numberCell(row, column);
        cell->setObjectName(row.control + QString::number(channel + 1));
        cell->setToolTip(QStringLiteral("%1: チャンネル %2").arg(row.label).arg(channel + 1)
                         + (row.toolTip.isEmpty() ? QString() : QLatin1Char('\n') + row.toolTip));
        if (kind_ == SettingKind::Channels)
            centred->addWidget(cell, 0, Qt::AlignCenter);
        else
            centred->addWidget(cell);
        layout->addWidget(column);
        cells_[size_t(channel)] = cell;
    }
}

QVariant ChannelLine::value() const
{
    if (kind_ == SettingKind::Channels) {
        // Channels 1 and 10 checked set bits 0 and 9: 1 + 512 = 513.
        int set = 0;
        for (int channel = 0; channel < channels; ++channel)
            if (static_cast<QCheckBox *>(cell(channel))->isChecked())
                set |= 1 << channel;
        return set;
    }
    // With an unset value of -1, a line showing 64 for channel 2 and -1 elsewhere gives the single
    // entry 1 -> 64.
    QMap<int, double> values;
    for (int channel = 0; channel < channels; ++channel) {
        // A null result means a QSpinBox, the only other box numberCell() makes.
        const auto *decimal = qobject_cast<const QDoubleSpinBox *>(cell(channel));
        const double shown = decimal ? decimal->value() : double(static_cast<QSpinBox *>(cell(channel))->value());
        if (shown != unset_)
            values.insert(channel, shown);
    }
    return QVariant::fromValue(values);
}

void ChannelLine::setValue(const QVariant &value)
{
    const QMap<int, double> values = value.value<QMap<int, double>>();
    for (int channel = 0; channel < channels; ++channel) {
        if (kind_ == SettingKind::Channels) {
            static_cast<QCheckBox *>(cell(channel))->setChecked(value.toInt() & (1 << channel));
        } else if (auto *decimal = qobject_cast<QDoubleSpinBox *>(cell(channel))) {
            // A channel missing from the map goes back to the unset value, so no number from an
            // earlier call stays behind.
            decimal->setValue(values.value(channel, unset_));
        } else {
            static_cast<QSpinBox *>(cell(channel))->setValue(int(values.value(channel, unset_)));
        }
    }
}

QWidget *ChannelLine::channelNumbers(QWidget *parent)
{
    auto *line = new QWidget(parent);
    QHBoxLayout *layout = cellsLayout(line);
    for (int channel = 0; channel < channels; ++channel) {
        auto *number = new QLabel(QString::number(channel + 1), line);
        number->setFixedWidth(cellWidth);
        number->setAlignment(Qt::AlignCenter);
        layout->addWidget(number);
    }
    return line;
}

} // namespace sorvane
