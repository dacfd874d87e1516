// The questions, the file chooser and the messages the commands show, and
// how a message's text is laid out for its box.
#pragma once

#include <optional>
#include <string>

// Each gets the title of its window and its text.
class Dialogs {
public:
    virtual ~Dialogs() = default;
    // What Return answers; Escape and the close box always answer No.
    enum class OnReturn { yes, no };
    // 1 for Yes, 0 for No.
    virtual int askUser(const char* title, const std::string& question, OnReturn onReturn) = 0;
    // The absolute path of the file to save to, or nothing when cancelled.
    virtual std::optional<std::string> chooseFile(const char* title, const char* proposedName) = 0;
    // The absolute path of an existing file to read, or nothing when cancelled.
    virtual std::optional<std::string> chooseFileToOpen(const char* title) = 0;
    virtual void tellUser(const char* title, const std::string& message) = 0;
};
// The toolkit's message boxes, through which toolkitDialogs asks and tells.
int askInMessageBox(const char* title, const std::string& question, Dialogs::OnReturn onReturn);
void tellInMessageBox(const char* title, const std::string& message);

// A message as a message box shows it: lines wider than `maxWidth` pixels in
// the message font are broken (after a '/' or a space where there is one),
// and '@' is doubled so that it is shown, not taken as a symbol.
std::string fitMessage(const std::string& text, int maxWidth);
