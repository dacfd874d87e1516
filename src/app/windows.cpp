// The list of the extra windows: a new window is one line here.
#include "app/windows.h"

#include "app/bias_map.h"
#include "app/find_weight.h"
#include "app/help.h"
#include "app/stats_window.h"
#include "app/watch_roll.h"

const std::vector<ExtraWindow*>& extraWindows()
{
    static const std::vector<ExtraWindow*> windows = {
        &statisticsWindow(),
        &biasMapWindow(),
        &findWeightWindow(),
        &helpWindow(),
        &watchRollWindow(),
    };
    return windows;
}

void refreshExtraWindows()
{
    for (ExtraWindow* window : extraWindows())
        window->refresh();
}

void closeExtraWindows()
{
    for (ExtraWindow* window : extraWindows())
        window->close();
}
