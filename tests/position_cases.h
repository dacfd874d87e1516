// Texts typed into a position input, with what the input then shows (two
// decimals) and the value kept. Shared by the tests of the parsing rules and
// of the inputs themselves.
#pragma once

struct TypedPositionCase {
    const char* typed;
    const char* shown;
    float stored;
};

inline const TypedPositionCase typedPositionCases[] = {
    {"1.5", "1.50", 1.5f},
    {"-3.14159", "-3.14", -3.14159f},  // the value keeps its precision
    {"12", "9.00", 9.0f},
    {"-1e6", "-9.00", -9.0f},
    {"1e40", "9.00", 9.0f},  // beyond the float range
    {"abc", "0.00", 0.0f},
    {"5mm", "5.00", 5.0f},
    {"-0.004", "-0.00", -0.004f},
    {"nan", "0.00", 0.0f},
    {"inf", "9.00", 9.0f},
    {"-inf", "-9.00", -9.0f},
    {"1e309", "9.00", 9.0f},
    {"", "0.00", 0.0f},
    {"  2.5", "2.50", 2.5f},
    {"\xc3\xa9", "0.00", 0.0f},                 // non-ASCII
    {"\xe2\x88\x92\xc2\xbd", "0.00", 0.0f},  // a typographic minus and a half
};
