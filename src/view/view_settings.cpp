// The view's camera file, Reset View and the plane toggle.
#include "view/view.h"

#include "app/app.h"

void loadViewSettings()
{
    app.positionView->camera = readCameraFile(viewSettingsPath, app.positionView->camera);
}

void saveViewSettings()
{
    std::string error;
    if (!writeCameraFile(viewSettingsPath, app.positionView->camera, &error))
        reportUnsavedSettings(viewSettingsPath, error);
}

void resetView()
{
    app.positionView->camera = Camera();
    app.positionView->redraw();
}

void resetViewCallback(Fl_Widget*, void*)
{
    resetView();
    app.positionView->zActive = false;
}

void planeToggleCallback(Fl_Widget*, void*)
{
    // The label follows through the sync thread; the picture does not change.
    app.positionView->zActive = !app.positionView->zActive;
}
