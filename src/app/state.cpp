// The program-wide state.
#include "app/state.h"

// Never destroyed: an exit that does not come through the close command (a
// library ending the process, say) runs the destructors of globals while the
// workers may still be using them, and destroying the condition variable that
// the simulation worker sleeps on would block that exit for ever.
AppState& app = *new AppState;

// Never destroyed, as AppState is: the simulation worker appends to it.
std::string& faceLog = *new std::string;
