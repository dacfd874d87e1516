// The view's camera file and Reset View.
#include "view/view.h"

#include "common/settings.h"

// Loads, saves and resets the view's camera; only a reset asks for a redraw, loading does not.
SettingsFileState loadViewSettings(GlWindow& view, const std::string& path)
{
    SettingsFileState state = SettingsFileState::missing;
    view.camera = readCameraFile(path, view.camera, &state);
    return state;
}

void saveViewSettings(const GlWindow& view, const std::string& path)
{
    std::string error;
    if (!writeCameraFile(path, view.camera, &error))
        reportUnsavedSettings(path, error);
}

void resetView(GlWindow& view)
{
    view.camera = Camera();
    view.redraw();
}

void resetViewAndPlane(GlWindow& view)
{
    resetView(view);
    // Only the flag changes here; the toggle's label follows once PositionSync sees the
    // difference.
    view.zActive = false;
}
