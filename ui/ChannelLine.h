#pragma once

#include "core/SettingsTable.h"

#include <QVariant>
#include <QWidget>

#include <array>

namespace sorvane {

// A line of sixteen controls, one per MIDI channel, for a row of the
// settings table that holds a value per channel: a check box for each
// channel of a set (Channels), a spin box for each channel's number
// (ChannelValues; a channel without one shows the row's unset value). The
// cells are all of one width, so that lines stacked one above the other
// (channelNumbers() at the top) make columns.
class ChannelLine : public QWidget
{
    Q_OBJECT

public:
    static constexpr int channels = 16;
    static constexpr int cellWidth = 46;

    ChannelLine(const SettingRow &row, QWidget *parent);

    // As the row's set() takes it: a set of channels, or the numbers of the
    // channels that have one.
    QVariant value() const;
    void setValue(const QVariant &value);
    // The control of a channel (from 0).
    QWidget *cell(int channel) const { return cells_[size_t(channel)]; }

    // The channels' numbers, 1 to 16, over the columns of the lines.
    static QWidget *channelNumbers(QWidget *parent);

private:
    SettingKind kind_;
    double unset_;
    std::array<QWidget *, channels> cells_{};
};

} // namespace sorvane
