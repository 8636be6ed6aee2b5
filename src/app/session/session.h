#pragma once
// A session: start-up, the links to the simulator and the feed, the 10 ms run
// loop, and closing down. All of it runs on the detached start-up thread.

namespace lks::session {

// The whole session; posts StartSession (restart) or EndProgram at its end.
void lf_startUpLKSP();

// The data step of start-up: parameters, folders, data files, simulator detection.
void lf_readDataFiles();
// True when the run loop may start.
bool lf_startLinks();
void lf_runLoop();
// One 10 ms pass; false ends the loop.
bool lf_runPass();
void lf_closingDown();

// Stop start-up early: the user closed the window, or a step gave up.
void stopStartUp();

// Shown and logged; "Restarting after {} second{}" once a second.
void runRestartCountdown(int delaySeconds, void (*sleepOneSecond)());
void resetSessionState();

// Working folders below the program folder, created if missing.
void createWorkingFolders();

}  // namespace lks::session
