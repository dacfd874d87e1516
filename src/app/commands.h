// Which commands can be used, by one rule of the run state.
#pragma once

// The run state that decides which run commands can be used.
struct RunState {
    bool runSpent = false;
    bool simRunning = false;
    bool sweepRunning = false;
};
// Which of Start Sim, Reset Sim and Save Results can be used, each as its
// button and its menu item alike.
struct RunCommands {
    bool start = false;
    bool reset = false;
    bool save = false;
};
// Start Sim is usable until a run has been started, again after Reset Sim,
// and never while a bias map's sweep goes on; Reset Sim and Save Results
// once a run has ended, until Reset Sim.
RunCommands usableRunCommands(const RunState& state);
// Shows usableRunCommands of the state now on the buttons and the menu (a
// greyed Start Sim's tooltip says why); called wherever that state changes.
void showRunCommands();
// What a run that has ended leaves to do, said wherever Start Sim is greyed.
constexpr const char* startAfterResetText = "Reset Sim to start a new run";
