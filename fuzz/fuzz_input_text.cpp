// Any text typed into a position or roll-count input is limited to its range
// and shown with exactly the chosen number of decimals.
#include "common/files.h"
#include "common/input_text.h"
#include "common/settings.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

static void check(bool condition)
{
    if (!condition)
        std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);  // stops at a NUL, as a C string
    const float position = parsePositionText(text.c_str());
    check(!std::isnan(position) && std::fabs(position) <= positionLimit);
    for (int digits = minDigits; digits <= maxDigits; ++digits) {
        const std::string shown = formatPosition(digits, position);
        const bool negative = std::signbit(position);
        check(shown.size() == static_cast<std::size_t>(digits + (negative ? 3 : 2)));
        check(shown[negative ? 2 : 1] == '.');
        check(std::isdigit(static_cast<unsigned char>(shown[negative ? 1 : 0])));
        // Reading the shown text back stays within half a last decimal.
        check(std::fabs(parsePositionText(shown.c_str()) - position) <=
              0.5 * std::pow(10.0, -digits) + 1e-5);
    }
    const int rolls = parseRollsText(text.c_str());
    check(rolls >= minRolls && rolls <= maxRolls);
    return 0;
}
