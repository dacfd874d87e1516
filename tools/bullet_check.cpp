// Rolls with whichever Bullet this copy was linked with, so that the Bullet
// built here can be checked against the system's: the same program is built
// twice, as quorvel-bullet-check (built Bullet) and
// quorvel-bullet-check-system (the system's shared Bullet).
//
//   faces SEED ROLLS X,Y,Z [X,Y,Z ...]
//       at each position in turn, ROLLS rolls from the sequence seeded with
//       SEED (each position starting the sequence afresh), one thread, in
//       order; one line a roll: the face, the steps and whether it settled.
//   bench ROLLS
//       ROLLS whole rolls at 0,0,0 on one thread, as a run makes them
//       (world built, settled, read, torn down); prints the rolls a second.
#include "physics/physics.h"
#include "sim/sim.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

int usage()
{
    std::fprintf(stderr, "usage: quorvel-bullet-check faces SEED ROLLS X,Y,Z [X,Y,Z ...]\n"
                         "       quorvel-bullet-check bench ROLLS\n");
    return 2;
}

bool parsePosition(const char* text, float at[3])
{
    char* end = nullptr;
    for (int i = 0; i < 3; ++i) {
        at[i] = std::strtof(text, &end);
        if (end == text || *end != (i < 2 ? ',' : '\0'))
            return false;
        text = end + 1;
    }
    return true;
}

int faces(int argc, char** argv)
{
    const auto seed = static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10));
    const long rolls = std::strtol(argv[3], nullptr, 10);
    for (int a = 4; a < argc; ++a) {
        float at[3];
        if (!parsePosition(argv[a], at))
            return usage();
        RandomSequence random;
        random.seed(seed);
        for (long i = 0; i < rolls; ++i) {
            const RollResult roll = rollDie(at[0], at[1], at[2], drawLaunch(random));
            std::printf("%c %ld %d\n", roll.face, roll.steps, roll.settled ? 1 : 0);
        }
    }
    return 0;
}

int bench(long rolls)
{
    RandomSequence random;
    random.seed(1);
    const auto start = std::chrono::steady_clock::now();
    long steps = 0;
    for (long i = 0; i < rolls; ++i)
        steps += rollDie(0.0f, 0.0f, 0.0f, drawLaunch(random)).steps;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%.3f rolls/s, %.1f steps a roll\n", static_cast<double>(rolls) / seconds,
                static_cast<double>(steps) / static_cast<double>(rolls));
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "faces" && argc >= 5)
        return faces(argc, argv);
    if (mode == "bench" && argc == 3)
        return bench(std::strtol(argv[2], nullptr, 10));
    return usage();
}
