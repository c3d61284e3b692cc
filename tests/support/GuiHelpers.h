#pragma once

#include "Files.h"

#include <QLabel>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

namespace sorvane {

// Every text a label shows, in order, sampled as the event loop runs.
class LabelHistory : public QObject
{
public:
    explicit LabelHistory(const QLabel *label) : label_(label)
    {
        texts << label->text();
        connect(&timer_, &QTimer::timeout, this, [this] {
            if (label_->text() != texts.constLast())
                texts << label_->text();
        });
        timer_.start(2);
    }
    QStringList texts;

private:
    const QLabel *label_;
    QTimer timer_;
};

} // namespace sorvane
