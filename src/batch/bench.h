#pragma once

// Measures rolls per second: the physics bound (stepping prebuilt scenes),
// the full roll on one thread and on `threads`, and the desktop program's
// run loop with its widgets replaced by counters; prints them with their
// ratios, and the time to roll a roll again with every step recorded, for
// watching it. Returns the process exit status.
int runBenchmark(long long rolls, int threads);
