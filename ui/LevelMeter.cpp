/*
 * Draws two level bars with held peaks and a clip mark. setLevel() stores the values and asks for
 * a repaint, and paintEvent() turns them into pixels through shareOfWidth().
 */
#include "ui/LevelMeter.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace sorvane {

namespace {

// The bar shows 60 dB below full scale up to full scale.
constexpr float floorDb = -60.0f;

float shareOfWidth(float level)
{
    if (level <= 0)
        return 0;
    // Half of full scale is about -6 dB, which gives (-6 + 60) / 60 = 0.9 of the width.
    const float db = 20.0f * std::log10(level);
    return std::clamp((db - floorDb) / -floorDb, 0.0f, 1.0f);
}

} // namespace

LevelMeter::LevelMeter(QWidget *parent) : QWidget(parent)
{
    setFixedSize(sizeHint());
    setToolTip(QStringLiteral("録音レベル (赤: 音割れ)"));
}

void LevelMeter::follow(Channel &channel, float level)
{
    channel.level = level;
    // An invalid timer means no level has come yet. With 0.8 held, a level of 0.3 changes nothing
    // after 400 ms but becomes the new peak from 1000 ms on.
    if (level >= channel.held || !channel.heldSince.isValid() || channel.heldSince.elapsed() >= peakHoldMs) {
        channel.held = level;
        channel.heldSince.start();
    }
}

void LevelMeter::setLevel(float left, float right, bool clipped)
{
    follow(channels_[0], left);
    follow(channels_[1], right);
    // Taken over as given: the mark stays lit only while the caller keeps passing true.
    clipped_ = clipped;
    QWidget::update();
}

void LevelMeter::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const int clipWidth = 6;
    // At 64 by 13 pixels the bars are 56 wide and 5 high, with tops at 1 and 7.
    const int barsWidth = width() - clipWidth - 2;
    const int barHeight = (height() - 3) / 2;
    painter.fillRect(0, 0, barsWidth, height(), QColor(32, 32, 32));
    for (int index = 0; index < 2; ++index) {
        const Channel &channel = channels_[index];
        const int top = 1 + index * (barHeight + 1);
        const int filled = int(std::lround(shareOfWidth(channel.level) * barsWidth));
        // Green up to -6 dB, then yellow: the last stretch before clipping.
        const int greenEnd = int(std::lround(shareOfWidth(0.5f) * barsWidth));
        painter.fillRect(0, top, std::min(filled, greenEnd), barHeight, QColor(60, 200, 80));
        if (filled > greenEnd)
            painter.fillRect(greenEnd, top, filled - greenEnd, barHeight, QColor(230, 200, 40));
        const int heldAt = int(std::lround(shareOfWidth(channel.held) * barsWidth));
        if (heldAt > 0)
            painter.fillRect(std::min(heldAt, barsWidth) - 2, top, 2, barHeight, QColor(240, 240, 240));
    }
    painter.fillRect(barsWidth + 2, 0, clipWidth, height(), clipped_ ? QColor(230, 30, 30) : QColor(70, 20, 20));
}

} // namespace sorvane
