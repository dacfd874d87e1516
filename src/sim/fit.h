// Finding the weight of a real die: its counts of each face set beside the
// faces simulated at positions over the whole range. A coarse grid first,
// then finer grids around the positions that explain the counts best; each
// position is scored by the likelihood of the counts under its simulated
// frequencies, and kept in the 95 % region unless a test of the two sets of
// rolls says they come from different dice.
#pragma once

#include "base/position.h"
#include "sim/chunks.h"
#include "sim/sim.h"

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// Rolls a position when none are asked for: each face's frequency to about
// 1.3 %, and a whole fit within minutes on two cores.
constexpr long long defaultFitRolls = 800;
constexpr long long maxFitRolls = 1000000;

// A fit's count as written, a face's or the rolls a position, for the
// desktop program's fields and the batch runners' --fit alike: digits and
// nothing else; nothing for anything else. A number above `limit` is
// limit + 1, so that no text overflows and each caller words its own limit.
std::optional<long long> readFitCount(const std::string& digits, long long limit);

// The positions searched lie on a lattice of this spacing (millimetres):
// the coarse grid every fourth line (-9, -4.5, 0, 4.5, 9), the finer grids
// every second and every line.
constexpr int fitLatticeHalf = 8;  // -9..9 mm are lines -8..8
constexpr float fitLatticeMm = positionLimit / fitLatticeHalf;
static_assert(fitLatticeMm == 1.125f, "the lattice's lines fall on exact millimetres");

// How the observed counts and one position's simulated rolls agree.
struct FitScore {
    // Log-likelihood of the observed counts under the position's simulated
    // frequencies, each face's count taken half a roll up so that a face
    // never simulated is unlikely, not impossible (the multinomial's
    // constant left out: only differences between positions mean anything).
    double logLikelihood = 0.0;
    // The likelihood-ratio (G) test that the counts and the simulated rolls
    // come from one die: a two-row table, so the simulation's own noise
    // counts as much as the real die's.
    double g = 0.0;
    double pValue = 1.0;
    bool consistent = true;  // not rejected at 95 %
};

FitScore scoreFit(const FaceCounts& observed, const FaceCounts& simulated);

struct FitPoint {
    std::array<int, 3> line{};  // on the lattice, -8..8 each
    int stage = 0;
    RollSums sums;

    RollPosition position() const;
    // The side of the cube of positions the point stands for: its grid's
    // spacing, millimetres.
    float cellMm() const;
};

// The search, stage by stage. It only chooses positions and scores them:
// the rolling is its caller's, each point taking the next `rollsAPoint`
// rolls of one run (point p rolls p * rollsAPoint on), so that a seed
// gives the same fit however and wherever it is rolled.
class FitSearch {
public:
    static constexpr int coarseLines = 4;  // lattice lines between coarse points
    static constexpr int stages = 3;       // the coarse grid and two finer
    static constexpr int centres = 4;      // best points refined a stage

    FitSearch(const FaceCounts& observed, long long rollsAPoint);

    const FaceCounts& observed() const { return counts; }
    long long rollsAPoint() const { return pointRolls; }
    int stage() const { return current; }
    const std::vector<FitPoint>& points() const { return all; }
    // Every point's position, in the order of points().
    std::vector<RollPosition> positions() const;
    // The current stage's points are [stageStart(), points().size()).
    std::size_t stageStart() const { return firstOfStage; }
    // The run's chunks over every point so far.
    ChunkPlan plan(long long chunkRolls) const;

    // Rolls made at point `point`.
    void add(long long point, const RollSums& sums);
    // Every point's rolls at once, one a point.
    void take(const std::vector<RollSums>& sums);
    bool stageComplete() const;
    // The next stage's points, around the best so far, once this stage is
    // complete; false when the search is over.
    bool nextStage();
    // What every fit does once a stage's rolling stops: the next stage
    // begun when this one's rolls are all in; false when they are not (the
    // stage was cut short) or the search is over.
    bool advance() { return stageComplete() && nextStage(); }
    bool finished() const { return current == stages - 1 && stageComplete(); }

    // A checkpoint's sums, one a point in order, taken through the stages
    // they imply; nothing when they are not a search of these counts.
    static std::optional<FitSearch> restore(const FaceCounts& observed, long long rollsAPoint,
                                            const std::vector<RollSums>& sums);

private:
    FaceCounts counts;
    long long pointRolls;
    std::vector<FitPoint> all;
    std::size_t firstOfStage = 0;
    int current = 0;
};

struct FitRegion {
    long long points = 0;  // points not rejected at 95 %
    // The box around their cells, millimetres (meaningless without points).
    RollPosition low;
    RollPosition high;
    bool centre = false;   // the centre of mass's own position (a fair die) is among them
};

struct FitResult {
    FaceCounts observed{};
    ChiSquareResult fair;
    long long rollsAPoint = 0;
    long long pointsSearched = 0;  // with rolls
    long long rollsSimulated = 0;
    bool any = false;              // some point has rolls: the rest below means something
    std::size_t best = 0;          // the index of the most likely point
    RollPosition bestPosition;
    RollSums bestSums;
    FitScore bestScore;
    FitRegion region;
    // The centre's own test, once it has rolls: whether a fair die's
    // position is in the region, and how near the line that is.
    bool centreRolled = false;
    FitScore centreScore;
};

// The search's answer from the rolls so far.
FitResult fitResult(const FitSearch& search);

// A centre's p-value in this band is near the 5 % line: another seed, whose
// simulated rolls at the centre differ only by their noise, gives the other
// answer about one time in four or more (measured over fits of 300 and 1000
// counts of dice from fair to strongly weighted, at 800 rolls a position,
// and fits of borderline counts that flipped with the seed at 0.024 and
// 0.095).
// Unsure only while the rolls a position are too few to settle it (below):
// counts close to a fair die's, say, keep the centre at any rolls, however
// near the line one seed put it.
constexpr double centreUnsureLow = 0.005;
constexpr double centreUnsureHigh = 0.2;
bool centreUnsure(const FitResult& result);

// The rolls a position at which the fit's test at the centre gives the
// answer of the counts' own test against a fair die in 9 fits of 10: the
// centre left out of the region for counts that reject a fair die, kept in
// it for counts that do not. The test at the centre of N counts against R
// simulated rolls is, about, N / (N + R) times a non-central chi-square of
// 5 degrees of freedom and non-centrality R X^2 / N: its middle grows as
// X^2 R / (N + R), past the 5 % line c where R > N c / (X^2 - c), and the
// simulation's noise spreads it around that. X^2 here is the counts' own
// likelihood-ratio statistic against a fair die, which the test at the
// centre tends to (below Pearson's for few counts). Two significant digits,
// rounded up; more than `rollsAPoint` when the counts do not reject a fair
// die (fewer rolls would only drown the counts in noise).
struct CentreRolls {
    long long rolls = 0;
    bool reachable = false;  // false: not even maxFitRolls would do
    // The rolls a position the fit used are already enough: an answer at
    // odds with the counts' is the simulation's bad luck this time, which
    // another seed would most likely not share.
    bool already = false;
};
CentreRolls rollsToSettleCentre(const FaceCounts& observed, long long rollsAPoint);

// The words of an answer, the same wherever it is shown; only the
// decimals of millimetres and the name of the place to ask for more rolls
// a position ("--rolls", "Rolls a position") are the place's own.
struct FitWording {
    std::function<std::string(float)> mm;
    std::string rollsName;
};
// The first line of every answer: whether the counts reject a fair die,
// and whether the fit's 95 % region agrees.
std::string fitVerdictText(const FitResult& result);
// What the centre's test leaves open, with the rolls a position that would
// settle it: "" when the verdict is settled.
std::string fitCentreText(const FitResult& result, const FitWording& wording);
// How firmly a fit names the die's heavy side: not at all while a fair die
// explains the counts (the most likely offset is then the simulation's
// noise), as a best guess while the fit cannot tell, firmly once the
// counts reject a fair die and the region leaves the centre out.
enum class FitHeavySide { none, ifAtAll, told };
FitHeavySide fitHeavySide(const FitResult& result);
// "The die is heavy towards face 3 ..., so face 4 comes up most (cube's
// offset 5.62, -3.38, 2.25 mm).", "If the die is weighted at all, it is
// most likely heavy towards ...", or that no heavy side can be told.
std::string fitHeavySideText(const FitResult& result, const FitWording& wording);
// The 95 % region in the cube's offsets, its box and size.
std::string fitRegionText(const FitResult& result, const FitWording& wording);

// The counts' test against a fair die, "chi-square 12.34, p 0.0301".
std::string fitTestText(const FitResult& result);
// A cube's offset in the place's own decimals, "5.62, -3.38, 2.25 mm".
std::string fitOffsetText(const RollPosition& at, const FitWording& wording);

// The three planes through a position, each seen with its first named
// axis across and its second up.
enum class FitPlane { xy, xz, yz };

struct PlaneCell {
    double logLikelihood = 0.0;  // less the best point's: 0 at best, below elsewhere
    bool consistent = false;
    bool known = false;          // false before any point has rolls
};
// `cells` x `cells` squares over -9..9 on both of the plane's axes through
// `through`, row 0 at the second axis's lowest; each square shows the
// searched point nearest its centre (in space), so finer grids show finer.
std::vector<PlaneCell> planeCells(const FitSearch& search, FitPlane plane,
                                  const RollPosition& through, int cells);

// A whole fit for the desktop program: every stage rolled on `threads`
// threads, `search` changed only under `guard`; `rolled` is told of each
// chunk's rolls (with the guard released) as it finishes. Stops starting
// rolls once `keepRolling` says false. std::system_error when no thread
// can be started.
void rollFit(FitSearch& search, std::mutex& guard, std::uint32_t seed, int threads,
             long long chunkRolls, const std::function<bool()>& keepRolling,
             const std::function<void()>& rolled);

// The chunk size of a fit when none is given.
long long defaultFitChunkRolls(long long rollsAPoint);
