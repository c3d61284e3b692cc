#pragma once

namespace sorvane {

class Console;

// What the start of a run does first: it saves or removes what runs of
// this user that were killed outright left behind, as the window's start
// does (recoverAbandonedTakes: the takes' hidden temporaries beside their
// targets), and removes their temporary folders of "-" and "-o -"
// (StreamFolder::removeFoldersOfKilledRuns), in that order: a take's
// temporary in the folder of "-o -" goes through its record first. Takes
// and files of live runs, and of other machines, are not touched. What it
// did is told on the console, the files it saved and the conversions it
// removed with their names, and every problem; nothing when there was
// nothing to do. Never the standard output.
void cleanUpAfterKilledRuns(Console &console);

} // namespace sorvane
