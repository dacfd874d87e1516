// Checks of what a function assumes of its callers and of the data it is
// given: on in the test builds (QUORVEL_ASSERTS), where a broken assumption
// stops the program at once with where and why, and compiled away
// elsewhere. Used for what the code itself guarantees; what a user or a
// file can get wrong is checked and reported in the usual way.
#pragma once

#ifdef QUORVEL_ASSERTS
#include <cstdio>
#include <cstdlib>

[[noreturn]] inline void assertionFailed(const char* condition, const char* message,
                                         const char* file, int line)
{
    std::fprintf(stderr, "%s:%d: assertion failed: %s (%s)\n", file, line, condition, message);
    std::fflush(stderr);
    std::abort();
}

// QUORVEL_ASSERT(condition, "what it means when it is false")
#define QUORVEL_ASSERT(condition, message)                                            \
    ((condition) ? static_cast<void>(0)                                               \
                 : assertionFailed(#condition, message, __FILE__, __LINE__))
#else
#define QUORVEL_ASSERT(condition, message) static_cast<void>(sizeof(!(condition)))
#endif
