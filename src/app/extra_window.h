// The shape of every window besides the main one.
#pragma once

// A window besides the main one. Each is made when first shown, keeps
// itself up to date on a timer of its own while it is shown or its work
// goes on, and is destroyed at close.
class ExtraWindow {
public:
    virtual ~ExtraWindow() = default;
    // Makes the window if need be, brings it up to date and shows it: its
    // menu command.
    virtual void show() = 0;
    // Brings what it shows up to date with the runs; nothing for a window
    // not made, or one that shows nothing of them.
    virtual void refresh() = 0;
    // Stops its work, removes its timer and destroys it, if it was made.
    virtual void close() = 0;
};
