// Any text read as a run settings file gives settings in range, which write
// and read back unchanged.
#include "common/files.h"
#include "common/input_text.h"
#include "common/settings.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

static void check(bool condition)
{
    if (!condition)
        std::abort();
}

static bool inRange(float v)
{
    return !std::isnan(v) && std::fabs(v) <= positionLimit;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const RunSettings s = parseRunSettings(std::string(reinterpret_cast<const char*>(data), size));
    check(s.sigDigits >= minDigits && s.sigDigits <= maxDigits);
    check(s.numRolls >= minRolls && s.numRolls <= maxRolls);
    check(inRange(s.xPos) && inRange(s.yPos) && inRange(s.zPos));
    const std::string written = formatRunSettings(s);
    check(formatRunSettings(parseRunSettings(written)) == written);
    return 0;
}
