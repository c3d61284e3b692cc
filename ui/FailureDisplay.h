#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace sorvane {


// Shows a failure as the program always does: a critical message box with
// the application title ("sorvane") as caption and a single OK button.
void showFailure(QWidget *parent, const QString &message);

// Runs an event handler; a failure that leaves it is shown, and the program
// goes on with the next event.
void runHandler(QWidget *parent, const std::function<void()> &handler);

} // namespace sorvane
