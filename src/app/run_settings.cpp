// The run settings: taken from AppState, put into it, loaded and stored.
#include "app/run_settings.h"

#include "app/state.h"
#include "view/view.h"

#include <string>

RunSettings currentRunSettings()
{
    RunSettings s;
    s.sigDigits = app.sigDigits;
    s.numRolls = app.numRolls;
    s.xPos = app.xPos;
    s.yPos = app.yPos;
    s.zPos = app.zPos;
    s.zActive = app.positionView ? app.positionView->zActive.load() : app.zActive;
    return s;
}

void loadRunSettings()
{
    SettingsFileState state = SettingsFileState::missing;
    applyRunSettings(readRunSettingsFile(app.files.runSettings, &state).value_or(RunSettings()));
    app.keepRunSettingsFile = state == SettingsFileState::unreadable;
}

void applyRunSettings(const RunSettings& s)
{
    app.sigDigits = s.sigDigits;
    app.numRolls = s.numRolls;
    app.xPos = s.xPos;
    app.yPos = s.yPos;
    app.zPos = s.zPos;
    app.zActive = s.zActive;
}

void saveRunSettings()
{
    // A file that cannot be written is passed over: closing goes on.
    std::string error;
    if (!writeRunSettingsFile(app.files.runSettings, currentRunSettings(), &error))
        reportUnsavedSettings(app.files.runSettings, error);
}
