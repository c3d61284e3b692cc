/*
 * Records the variable's earlier state when constructed and puts it back when destroyed, so nested
 * overrides unwind in reverse order.
 */
#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace sorvane {

// Sets an environment variable for the length of a scope.
class EnvironmentOverride
{
public:
    EnvironmentOverride(const char *name, const QByteArray &value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~EnvironmentOverride()
    {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }
    EnvironmentOverride(const EnvironmentOverride &) = delete;
    EnvironmentOverride &operator=(const EnvironmentOverride &) = delete;

private:
    // Kept as a pointer, not copied: the string must outlive this object.
    const char *name_;
    bool had_;
    QByteArray old_;
};

} // namespace sorvane
