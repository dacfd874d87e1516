/*
 * Scores counts of a real die against rolls simulated at points of a lattice, and walks a search
 * from a coarse grid to finer ones. A search holds its points in one growing list, the current
 * stage at its end, and a point's index fixes which rolls of the run it takes, so points are only
 * ever appended. rollFit drives the cycle: plan the chunks, roll them, add their sums, then
 * advance once the stage is full. scoreFit is the one measure behind the choice of finer points,
 * the final result and the plane picture. The search has no lock of its own; rollFit and its feed
 * take the caller's mutex around their changes.
 */
#include "sim/fit.h"

#include "base/assert.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

namespace {

constexpr float rangeMm = positionLimit;

double total(const FaceCounts& counts)
{
    return static_cast<double>(totalRolls(counts));
}

// The lattice lines between neighbouring points of a stage.
int stageLines(int stage)
{
    // Halves the spacing each stage: 4, 2, then 1 line, or 4.5, 2.25 and 1.125 mm.
    return FitSearch::coarseLines >> stage;
}

}  // namespace

FitScore scoreFit(const FaceCounts& observed, const FaceCounts& simulated)
{
    FitScore score;
    const double seen = total(observed);
    const double rolled = total(simulated);
    // With either side empty the default score stands: likelihood 0, p-value 1, consistent.
    // Callers that rank points must therefore skip those without rolls, since 0 would beat every
    // real, negative likelihood.
    if (seen <= 0.0 || rolled <= 0.0)
        return score;
    for (std::size_t f = 0; f < 6; ++f) {
        // The 3 added below is six halves, so the six values still sum to 1. A face never seen in
        // 800 rolls gets 0.5 / 803, about 0.0006, and its logarithm stays finite.
        const double p = (static_cast<double>(simulated[f]) + 0.5) / (rolled + 3.0);
        score.logLikelihood += static_cast<double>(observed[f]) * std::log(p);
    }
    // G = 2 sum x ln(x / expected) over both rows of the table.
    const double all = seen + rolled;
    int facesSeen = 0;
    for (std::size_t f = 0; f < 6; ++f) {
        const double column = static_cast<double>(observed[f] + simulated[f]);
        // A face absent from both rows has an expected count of 0, which would divide by zero; it
        // also adds no degree of freedom.
        if (column <= 0.0)
            continue;
        ++facesSeen;
        for (const auto& [x, row] : {std::pair{static_cast<double>(observed[f]), seen},
                                     std::pair{static_cast<double>(simulated[f]), rolled}}) {
            // The expected count is row * column / all. For 10 of 60 observed and 100 of 800
            // simulated it is 60 * 110 / 860, about 7.67, and the term is 20 ln(10 / 7.67), about
            // 5.3. A zero x is skipped because its term tends to 0 while log(0) is infinite.
            if (x > 0.0)
                score.g += 2.0 * x * std::log(x * all / (row * column));
        }
    }
    // Rounding can leave a sum that should be 0 slightly negative.
    score.g = std::max(0.0, score.g);
    // Two rows and k faces seen leave k - 1 degrees of freedom. One face alone leaves none, and
    // both rows then agree completely.
    score.pValue = facesSeen > 1 ? chiSquareSurvival(score.g, facesSeen - 1) : 1.0;
    score.consistent = score.pValue >= 0.05;
    return score;
}

RollPosition FitPoint::position() const
{
    return {static_cast<float>(line[0]) * fitLatticeMm, static_cast<float>(line[1]) * fitLatticeMm,
            static_cast<float>(line[2]) * fitLatticeMm};
}

float FitPoint::cellMm() const
{
    return static_cast<float>(stageLines(stage)) * fitLatticeMm;
}

FitSearch::FitSearch(const FaceCounts& observed, long long rollsAPoint)
    : counts(observed), pointRolls(std::max(1LL, rollsAPoint))
{
    // Lines -8, -4, 0, 4, 8 on each axis make 125 points, the die's centre among them. The loop
    // order fixes each point's index, and with it the point's rolls and its place in a checkpoint.
    for (int x = -fitLatticeHalf; x <= fitLatticeHalf; x += coarseLines)
        for (int y = -fitLatticeHalf; y <= fitLatticeHalf; y += coarseLines)
            for (int z = -fitLatticeHalf; z <= fitLatticeHalf; z += coarseLines)
                all.push_back({{x, y, z}, 0, {}});
}

std::vector<RollPosition> FitSearch::positions() const
{
    std::vector<RollPosition> out;
    out.reserve(all.size());
    for (const FitPoint& point : all)
        out.push_back(point.position());
    return out;
}

ChunkPlan FitSearch::plan(long long chunkRolls) const
{
    ChunkPlan plan;
    plan.pointRolls = pointRolls;
    plan.rolls = pointRolls * static_cast<long long>(all.size());
    // A chunk never spans two points, as each has its own position: 800 rolls a point in chunks of
    // 300 make 300, 300 and 200. The constructor keeps pointRolls at 1 or more, so the clamp's
    // bounds are in order.
    plan.chunkRolls = std::clamp(chunkRolls, 1LL, pointRolls);
    return plan;
}

void FitSearch::add(long long point, const RollSums& sums)
{
    QUORVEL_ASSERT(point >= 0 && static_cast<std::size_t>(point) < all.size(),
                   "rolls of a point of the search");
    all[static_cast<std::size_t>(point)].sums.add(sums);
}

void FitSearch::take(const std::vector<RollSums>& sums)
{
    QUORVEL_ASSERT(sums.size() == all.size(), "rolls for every point of the search");
    // Replaces the sums where add() accumulates them; the stage does not move.
    for (std::size_t p = 0; p < all.size(); ++p)
        all[p].sums = sums[p];
}

bool FitSearch::stageComplete() const
{
    // Earlier stages are not looked at again, since advancing past them already required their
    // rolls.
    return std::all_of(all.begin() + static_cast<std::ptrdiff_t>(firstOfStage), all.end(),
                       [this](const FitPoint& p) { return p.sums.rolls >= pointRolls; });
}

// Ranks the points of all stages so far, not just the last, and appends the unsearched neighbours
// of the best few, one new spacing away. A stage that yields no new point is passed over for the
// next finer one.
bool FitSearch::nextStage()
{
    QUORVEL_ASSERT(stageComplete(), "a stage is refined once its rolls are in");
    while (current < stages - 1) {
        ++current;
        firstOfStage = all.size();
        // The best points so far, most likely first (the earlier of equals).
        std::vector<std::size_t> order(all.size());
        std::vector<double> likelihood(all.size());
        for (std::size_t p = 0; p < all.size(); ++p) {
            order[p] = p;
            likelihood[p] = scoreFit(counts, all[p].sums.counts).logLikelihood;
        }
        // Stability keeps equal scores in index order, so a replay of the same sums picks the same
        // centres.
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return likelihood[a] > likelihood[b];
        });
        // Holds the centres themselves and keeps neighbouring centres from adding a shared point
        // twice.
        std::set<std::array<int, 3>> searched;
        for (const FitPoint& point : all)
            searched.insert(point.line);
        const int step = stageLines(current);
        const std::size_t centreCount = std::min<std::size_t>(centres, order.size());
        for (std::size_t c = 0; c < centreCount; ++c) {
            // A copy, because push_back below may reallocate the list and leave a reference
            // dangling.
            const std::array<int, 3> centre = all[order[c]].line;
            for (int dx = -1; dx <= 1; ++dx)
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dz = -1; dz <= 1; ++dz) {
                        const std::array<int, 3> line = {centre[0] + dx * step,
                                                         centre[1] + dy * step,
                                                         centre[2] + dz * step};
                        const bool inside = std::all_of(line.begin(), line.end(), [](int l) {
                            return l >= -fitLatticeHalf && l <= fitLatticeHalf;
                        });
                        if (inside && searched.insert(line).second)
                            all.push_back({line, current, {}});
                    }
        }
        if (all.size() > firstOfStage)
            return true;
    }
    return false;
}

// Replays the search: fills one stage from the sums, advances, and repeats. The later points need
// not be stored, because the counts and the earlier sums determine them.
std::optional<FitSearch> FitSearch::restore(const FaceCounts& observed, long long rollsAPoint,
                                            const std::vector<RollSums>& sums)
{
    FitSearch search(observed, rollsAPoint);
    for (;;) {
        const std::size_t count = search.all.size();
        // The sums end partway through a stage's points, which no search produces.
        if (count > sums.size())
            return std::nullopt;
        for (std::size_t p = search.firstOfStage; p < count; ++p) {
            if (sums[p].rolls > search.pointRolls)
                return std::nullopt;
            search.all[p].sums = sums[p];
        }
        // The last stage may be only partly rolled; its points still have their entries.
        if (count == sums.size())
            return search;
        // More sums remain, but the stage before them is incomplete or the search is already over.
        if (!search.advance())
            return std::nullopt;
    }
}

FitResult fitResult(const FitSearch& search)
{
    FitResult result;
    result.observed = search.observed();
    result.fair = chiSquareFair(result.observed);
    result.rollsAPoint = search.rollsAPoint();
    double bestLikelihood = -std::numeric_limits<double>::infinity();
    // Starts inside out, so that the first consistent point sets both corners.
    RollPosition low{rangeMm, rangeMm, rangeMm}, high{-rangeMm, -rangeMm, -rangeMm};
    const std::vector<FitPoint>& points = search.points();
    for (std::size_t p = 0; p < points.size(); ++p) {
        const FitPoint& point = points[p];
        if (point.sums.rolls == 0)
            continue;
        ++result.pointsSearched;
        result.rollsSimulated += point.sums.rolls;
        const FitScore score = scoreFit(result.observed, point.sums.counts);
        const bool atCentre = point.line == std::array<int, 3>{0, 0, 0};
        if (atCentre) {
            result.centreRolled = true;
            result.centreScore = score;
        }
        // Strictly greater, so the earlier of equal points wins, as in nextStage.
        if (!result.any || score.logLikelihood > bestLikelihood) {
            result.any = true;
            bestLikelihood = score.logLikelihood;
            result.best = p;
            result.bestScore = score;
        }
        if (!score.consistent)
            continue;
        ++result.region.points;
        const RollPosition at = point.position();
        const float half = point.cellMm() / 2.0f;
        float* lows[3] = {&low.x, &low.y, &low.z};
        float* highs[3] = {&high.x, &high.y, &high.z};
        const float centre[3] = {at.x, at.y, at.z};
        // Grows the box by the point's whole cell, cut to the range: a coarse point at 9 mm covers
        // 6.75 to 11.25, which becomes 6.75 to 9.
        for (int axis = 0; axis < 3; ++axis) {
            *lows[axis] = std::min(*lows[axis], std::max(-rangeMm, centre[axis] - half));
            *highs[axis] = std::max(*highs[axis], std::min(rangeMm, centre[axis] + half));
        }
        if (atCentre)
            result.region.centre = true;
    }
    if (result.any) {
        result.bestPosition = points[result.best].position();
        result.bestSums = points[result.best].sums;
    }
    if (result.region.points > 0) {
        result.region.low = low;
        result.region.high = high;
    }
    return result;
}

std::vector<PlaneCell> planeCells(const FitSearch& search, FitPlane plane,
                                  const RollPosition& through, int cells)
{
    QUORVEL_ASSERT(cells > 0, "a plane has cells");
    std::vector<PlaneCell> out(static_cast<std::size_t>(cells) * static_cast<std::size_t>(cells));
    struct Scored {
        RollPosition at;
        FitScore score;
    };
    // Scores each point once here instead of once for every cell below.
    std::vector<Scored> scored;
    double best = -std::numeric_limits<double>::infinity();
    for (const FitPoint& point : search.points()) {
        if (point.sums.rolls == 0)
            continue;
        scored.push_back({point.position(), scoreFit(search.observed(), point.sums.counts)});
        best = std::max(best, scored.back().score.logLikelihood);
    }
    if (scored.empty())
        return out;
    // Axes are 0 for x, 1 for y, 2 for z; the one named by neither index keeps its value from
    // `through`.
    const int across = plane == FitPlane::yz ? 1 : 0;
    const int up = plane == FitPlane::xy ? 1 : 2;
    for (int row = 0; row < cells; ++row) {
        for (int column = 0; column < cells; ++column) {
            float at[3] = {through.x, through.y, through.z};
            // The middle of the square: with 4 cells, column 0 lies at -9 + 18 * 0.5 / 4 = -6.75
            // mm.
            at[across] = -rangeMm + 2.0f * rangeMm * (static_cast<float>(column) + 0.5f) /
                                        static_cast<float>(cells);
            at[up] = -rangeMm + 2.0f * rangeMm * (static_cast<float>(row) + 0.5f) /
                                    static_cast<float>(cells);
            const Scored* nearest = nullptr;
            float nearestDistance = std::numeric_limits<float>::infinity();
            for (const Scored& s : scored) {
                const float dx = s.at.x - at[0], dy = s.at.y - at[1], dz = s.at.z - at[2];
                const float distance = dx * dx + dy * dy + dz * dz;
                if (distance < nearestDistance) {
                    nearestDistance = distance;
                    nearest = &s;
                }
            }
            PlaneCell& cell = out[static_cast<std::size_t>(row * cells + column)];
            cell.known = true;
            cell.logLikelihood = nearest->score.logLikelihood - best;
            cell.consistent = nearest->score.consistent;
        }
    }
    return out;
}

std::optional<long long> readFitCount(const std::string& digits, long long limit)
{
    if (digits.empty())
        return std::nullopt;
    long long n = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        // Capping at every digit keeps n * 10 small however long the text, provided ten times the
        // limit fits, while later characters are still checked. With a limit of 100, "1234" goes
        // 1, 12, 101, 101.
        n = std::min(limit + 1, n * 10 + (c - '0'));
    }
    return n;
}

namespace {

// Hands out the chunks of the search's current stage in order.
class FitFeed : public ChunkFeed {
public:
    // Keeps references to everything but the plan, so the search, mutex and both functions must
    // outlive the feed. Numbering covers all points, so a second stage after 125 points of 3
    // chunks starts at chunk 375.
    FitFeed(FitSearch& search, std::mutex& guard, const ChunkPlan& plan,
            const std::function<bool()>& keepRolling, const std::function<void()>& rolled)
        : search(search), guard(guard), keepGoing(keepRolling), rolled(rolled),
          nextChunk(static_cast<long long>(search.stageStart()) * plan.chunksAPoint()),
          chunks(plan.chunkCount())
    {
    }
    long long next() override
    {
        std::lock_guard<std::mutex> hold(handing);
        return nextChunk < chunks ? nextChunk++ : -1;
    }
    bool keepRolling() override { return keepGoing(); }
    void finished(FinishedChunk&& chunk) override
    {
        {
            // Adds a chunk cut short as well; its point then stays below its rolls, which keeps
            // the stage from advancing.
            std::lock_guard<std::mutex> hold(guard);
            search.add(chunk.point, chunk.sums);
        }
        // Called after the lock is released, so the callback may take the guard itself.
        if (rolled)
            rolled();
    }

private:
    FitSearch& search;
    std::mutex& guard;
    const std::function<bool()>& keepGoing;
    const std::function<void()>& rolled;
    std::mutex handing;
    long long nextChunk;
    const long long chunks;
};

}  // namespace

void rollFit(FitSearch& search, std::mutex& guard, std::uint32_t seed, int threads,
             long long chunkRolls, const std::function<bool()>& keepRolling,
             const std::function<void()>& rolled)
{
    for (;;) {
        ChunkPlan plan;
        std::vector<RollPosition> positions;
        {
            // Copies what the rolling needs, then lets go: finished() locks this same mutex, and
            // holding it through rollChunks would deadlock.
            std::lock_guard<std::mutex> hold(guard);
            plan = search.plan(chunkRolls);
            positions = search.positions();
        }
        FitFeed feed(search, guard, plan, keepRolling, rolled);
        // The same seed serves every stage, because the plan counts all points from the first and
        // so gives new points later rolls of the same run.
        rollChunks(plan, seed, positions, threads, feed);
        if (!keepRolling())
            return;
        std::lock_guard<std::mutex> hold(guard);
        if (!search.advance())
            return;
    }
}

long long defaultFitChunkRolls(long long rollsAPoint)
{
    // The coarse grid's 5 x 5 x 5 points. Later stages keep this size, and no chunk exceeds a
    // point's rolls.
    constexpr long long coarsePoints = 125;
    return std::min(defaultChunkRolls(rollsAPoint * coarsePoints), std::max(1LL, rollsAPoint));
}

