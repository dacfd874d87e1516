// The view's camera file and Reset View.
#include "view/view.h"

#include "common/settings.h"

void loadViewSettings(GlWindow& view)
{
    view.camera = readCameraFile(viewSettingsPath, view.camera);
}

void saveViewSettings(const GlWindow& view)
{
    std::string error;
    if (!writeCameraFile(viewSettingsPath, view.camera, &error))
        reportUnsavedSettings(viewSettingsPath, error);
}

void resetView(GlWindow& view)
{
    view.camera = Camera();
    view.redraw();
}

void resetViewAndPlane(GlWindow& view)
{
    resetView(view);
    view.zActive = false;
}
