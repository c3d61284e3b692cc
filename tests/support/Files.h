#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace sorvane {

// Writes a fixture file and returns its path.
inline QString writeFixture(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

// The bytes of a file; empty when it cannot be read.
inline QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace sorvane
