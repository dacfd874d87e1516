// The plots drawn as maps: a sweep over two axes as one heat map a face, and
// a fit's likelihood on three planes (plot.h says what each shows).
#pragma once

#include "sim/chunks.h"
#include "sim/fit.h"
#include "sim/sweep.h"

#include <string>
#include <vector>

class PlotPage;

void heatMaps(const PlotPage& page, const Sweep& sweep, const std::vector<RollSums>& points,
              const std::string& subtitle);
void fitMaps(const PlotPage& page, const FitSearch& search, const std::string& subtitle);
