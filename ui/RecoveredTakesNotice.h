#pragma once

class QWidget;

namespace sorvane {


// Saves the takes that a run which died left behind (recoverAbandonedTakes)
// and tells the user in a message box which files were made, which fast
// conversions were dropped, and what was refused or could not be saved.
// Shows nothing when nothing was found.
void saveLeftTakesAndTell(QWidget *parent);

} // namespace sorvane
