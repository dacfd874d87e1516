// The dialogs a person answers.
#include "app/toolkit_dialogs.h"

#include "app/save_dialog.h"

namespace {

// Hands each question, file choice or message straight on to a message box or path chooser and
// returns any answer unchanged, behind the Dialogs interface that toolkitDialogs() gives out.
class ToolkitDialogs : public Dialogs {
public:
    int askUser(const char* title, const std::string& question, OnReturn onReturn) override
    {
        return askInMessageBox(title, question, onReturn);
    }
    std::optional<std::string> chooseFile(const char* title, const char* proposedName) override
    {
        return chooseSavePath(title, proposedName);
    }
    std::optional<std::string> chooseFileToOpen(const char* title) override
    {
        return chooseOpenPath(title);
    }
    void tellUser(const char* title, const std::string& message) override
    {
        tellInMessageBox(title, message);
    }
};

}  // namespace

Dialogs& toolkitDialogs()
{
    // Built on the first call and shared by later ones, so callers may keep the reference.
    static ToolkitDialogs dialogs;
    return dialogs;
}
