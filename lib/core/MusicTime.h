#pragma once

#include <QString>
#include <optional>

namespace sorvane {

// A moment of the music as the user writes it: seconds (90, 90.5), or
// minutes and seconds (1:30, 1:30.5), or hours too (1:02:03). None for
// anything else: a negative time, a field of seconds or minutes past 59,
// words.
std::optional<double> parseMusicTime(const QString &written);

// A moment as a file's name shows it: 0:00, 1:30, 1:02:03; tenths and
// hundredths only where the moment has them (0:02.5).
QString musicTimeName(double seconds);

} // namespace sorvane
