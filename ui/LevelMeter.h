#pragma once

#include <QElapsedTimer>
#include <QWidget>

namespace sorvane {

// The main window's level meter of a real-time take: a bar per channel on a
// decibel scale, the peak of each held for about a second, and a clip mark
// that stays lit once a sample reached full scale. It only draws what the
// window hands it (setLevel, some twenty-five times a second).
class LevelMeter : public QWidget
{
    Q_OBJECT

public:
    explicit LevelMeter(QWidget *parent = nullptr);

    // Peaks since the last call, as shares of full scale.
    void setLevel(float left, float right, bool clipped);

    // How long a peak stays marked after the level fell below it.
    static constexpr int peakHoldMs = 1000;

    float left() const { return channels_[0].level; }
    float right() const { return channels_[1].level; }
    float heldLeft() const { return channels_[0].held; }
    float heldRight() const { return channels_[1].held; }
    bool clipLit() const { return clipped_; }

    QSize sizeHint() const override { return {64, 13}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Channel
    {
        float level = 0;
        float held = 0;
        QElapsedTimer heldSince;
    };
    void follow(Channel &channel, float level);

    Channel channels_[2];
    bool clipped_ = false;
};

} // namespace sorvane
