/*
 * Builds the group from two lists of row keys and leaves the values to controls_, so a key added
 * to a list is laid out, shown and collected, provided the settings table has it.
 */
#include "ui/PartSettingsBox.h"

#include "ui/ChannelLine.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace sorvane {

namespace {

const char *const channelKeys[] = {"parts/muted", "parts/solo", "parts/gains", "parts/programs"};
const char *const wholeKeys[] = {"parts/transpose", "parts/drumKit"};

} // namespace

PartSettingsBox::PartSettingsBox(QWidget *parent) : QGroupBox(QStringLiteral("パート"), parent)
{
    setObjectName(QStringLiteral("partBox"));
    auto *grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("チャンネル"), this), 0, 0);
    grid->addWidget(ChannelLine::channelNumbers(this), 0, 1);
    // Row 0 holds the channel numbers, so the four channel keys take rows 1 to 4 and the layout
    // below them lands in row 5.
    int line = 1;
    for (const char *key : channelKeys) {
        const QString shown = QLatin1String(key);
        grid->addWidget(new QLabel(settingOfKey(shown)->label, this), line, 0);
        grid->addWidget(controls_.add(shown, this), line++, 1);
    }

    auto *below = new QHBoxLayout;
    for (const char *key : wholeKeys) {
        const QString shown = QLatin1String(key);
        below->addWidget(new QLabel(settingOfKey(shown)->label, this));
        below->addWidget(controls_.add(shown, this));
        below->addSpacing(12);
    }
    below->addStretch();
    auto *asWritten = new QPushButton(QStringLiteral("ファイルのとおりに戻す"), this);
    asWritten->setObjectName(QStringLiteral("partsAsWrittenButton"));
    below->addWidget(asWritten);
    grid->addLayout(below, line, 0, 1, 2);
    // Only the controls change here: the defaults reach a SoundSettings when apply() is next
    // called.
    connect(asWritten, &QPushButton::clicked, this, [this] { controls_.show(SoundSettings()); });
    setSettings(SoundSettings());
}

void PartSettingsBox::setSettings(const SoundSettings &settings)
{
    controls_.show(settings);
}

void PartSettingsBox::apply(SoundSettings &settings) const
{
    controls_.apply(settings);
}

} // namespace sorvane
