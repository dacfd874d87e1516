// Where the axis letters go on the view. The projection here is the one the
// drawing sets up with glFrustum and gluLookAt; the two must stay the same.
#include "view/view.h"

#include "base/assert.h"
#include "base/position.h"

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/mat4x4.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr float axisHalfLength = 1.5f;  // each line spans this either side of the point
constexpr float sphereRadius = 0.15f;
// A line shorter than this many pixels on the view is seen end-on: its
// direction there means nothing, so its letter is set off its dot.
constexpr float endOnLength = 10.0f;
// The end of a line, kept clear of the other letters.
constexpr float lineEndRadius = 2.0f;
// Where an end-on axis' letter goes first: up and to the right of the dot.
const glm::vec2 endOnDirection = glm::normalize(glm::vec2(1.0f, -1.0f));
// The places tried round an end: turns of 30 degrees either way from the
// preferred direction, then the same again a few pixels further out.
constexpr int turnSteps = 6;
constexpr float turnStep = 3.14159265f / turnSteps;
constexpr float ringStep = 6.0f;
constexpr int rings = 40;  // far enough to reach any free spot on any view

struct Projection {
    glm::mat4 modelView;
    glm::mat4 frustum;
    float width, height;

    float depth(const glm::vec3& p) const { return -(modelView * glm::vec4(p, 1.0f)).z; }

    glm::vec2 onView(const glm::vec3& p) const
    {
        const glm::vec4 clip = frustum * modelView * glm::vec4(p, 1.0f);
        return {(clip.x / clip.w + 1.0f) * 0.5f * width, (1.0f - clip.y / clip.w) * 0.5f * height};
    }
};

// The part of the segment from `inner` to `outer` within the depth drawn;
// false when none of it is.
bool clipToDepth(const Projection& p, glm::vec3& inner, glm::vec3& outer)
{
    // Slightly inside the planes, so that a clipped end still projects.
    const float nearest = viewNear * 1.001f, farthest = viewFar * 0.999f;
    const float di = p.depth(inner), dout = p.depth(outer);
    if ((di < nearest && dout < nearest) || (di > farthest && dout > farthest))
        return false;
    const glm::vec3 a = inner, b = outer;
    auto at = [&](float depth) { return a + (b - a) * ((depth - di) / (dout - di)); };
    if (di < nearest)
        inner = at(nearest);
    else if (di > farthest)
        inner = at(farthest);
    if (dout < nearest)
        outer = at(nearest);
    else if (dout > farthest)
        outer = at(farthest);
    return true;
}

struct Disc {
    glm::vec2 centre;
    float radius;
};

bool boxesApart(const glm::vec2& a, const glm::vec2& b)
{
    return std::abs(a.x - b.x) >= axisLabelWidth + axisLabelGap ||
           std::abs(a.y - b.y) >= axisLabelHeight + axisLabelGap;
}

bool clearOfDisc(const glm::vec2& box, const Disc& d)
{
    const float dx = std::max(std::abs(d.centre.x - box.x) - axisLabelWidth / 2, 0.0f);
    const float dy = std::max(std::abs(d.centre.y - box.y) - axisLabelHeight / 2, 0.0f);
    return std::sqrt(dx * dx + dy * dy) >= d.radius + axisLabelGap;
}

// How far along the unit direction `u` from the disc's centre a letter's
// box must stand to clear the disc: the box stays clear beyond it, so
// halving finds it.
float clearingDistance(const glm::vec2& u, const Disc& d)
{
    float inside = 0.0f, clear = axisLabelWidth + axisLabelHeight + d.radius + axisLabelGap;
    for (int i = 0; i < 24; ++i) {
        const float t = (inside + clear) / 2;
        (clearOfDisc(d.centre + u * t, d) ? clear : inside) = t;
    }
    return clear;
}

glm::vec2 keptOnView(glm::vec2 c, const Projection& p)
{
    const float hx = axisLabelWidth / 2, hy = axisLabelHeight / 2;
    c.x = std::clamp(c.x, hx, std::max(hx, p.width - hx));
    c.y = std::clamp(c.y, hy, std::max(hy, p.height - hy));
    return c;
}

glm::vec2 turned(const glm::vec2& u, float angle)
{
    const float c = std::cos(angle), s = std::sin(angle);
    return {u.x * c - u.y * s, u.x * s + u.y * c};
}

// One axis as the view shows it, before its letter is placed.
struct SeenAxis {
    bool shown = false;
    glm::vec2 end{}, outward{};
    Disc dot{};  // the whole line, when seen end-on
    bool endOn = false;
};

SeenAxis seeAxis(const Projection& p, const glm::vec3& point, int axis)
{
    // The X line's coordinate grows towards view -x, as X is drawn mirrored.
    const float grows = axis == 0 ? -1.0f : 1.0f;
    glm::vec3 inner = point, outer = point;
    inner[axis] = -grows * axisHalfLength;
    outer[axis] = grows * axisHalfLength;
    SeenAxis seen;
    if (!clipToDepth(p, inner, outer))
        return seen;
    seen.shown = true;
    seen.end = p.onView(outer);
    const glm::vec2 start = p.onView(inner);
    const float length = glm::length(seen.end - start);
    seen.endOn = !(length >= endOnLength);
    if (seen.endOn)
        seen.dot = {(seen.end + start) * 0.5f, length / 2 + 1.0f};
    else
        seen.outward = (seen.end - start) / length;
    return seen;
}

// The first place round the axis' end, nearest the preferred one, that is
// free of everything in `obstacles` and `placed`; the preferred place when
// none is.
glm::vec2 placeLetter(const Projection& p, const SeenAxis& axis, const std::vector<Disc>& obstacles,
                      const std::vector<glm::vec2>& placed)
{
    // Off the line's end, or off the whole dot of an end-on line.
    const Disc from = axis.endOn ? axis.dot : Disc{axis.end, lineEndRadius};
    const glm::vec2 preferred = axis.endOn ? endOnDirection : axis.outward;
    auto candidate = [&](int ring, float angle) {
        const glm::vec2 u = turned(preferred, angle);
        return keptOnView(from.centre + u * (clearingDistance(u, from) + ring * ringStep), p);
    };
    for (int ring = 0; ring < rings; ++ring) {
        for (int step = 0; step <= 2 * turnSteps - 1; ++step) {
            // 0, +30, -30, +60, -60, ... 180 degrees.
            const int turn = (step + 1) / 2 * (step % 2 ? 1 : -1);
            const glm::vec2 c = candidate(ring, turn * turnStep);
            const bool free =
                std::all_of(obstacles.begin(), obstacles.end(),
                            [&](const Disc& d) { return clearOfDisc(c, d); }) &&
                std::all_of(placed.begin(), placed.end(),
                            [&](const glm::vec2& other) { return boxesApart(c, other); });
            if (free)
                return c;
        }
    }
    return candidate(0, 0.0f);
}

}  // namespace

AxisLabelLayout placeAxisLabels(const Camera& camera, float pointX, float pointY, float pointZ,
                                int width, int height)
{
    QUORVEL_ASSERT(width > 0 && height > 0, "a view of some size");
    Projection p{glm::lookAt(camera.eye, camera.center, camera.up),
                 glm::frustum(-1.0f, 1.0f, -1.0f, 1.0f, viewNear, viewFar),
                 static_cast<float>(width), static_cast<float>(height)};
    const glm::vec3 point(-pointX / positionLimit, pointY / positionLimit,
                          pointZ / positionLimit);  // X mirrored

    AxisLabelLayout layout;
    std::vector<Disc> obstacles;
    if (p.depth(point) > viewNear) {
        layout.point = p.onView(point);
        layout.pointRadius = sphereRadius / p.depth(point) * 0.5f * std::max(p.width, p.height);
        obstacles.push_back({layout.point, layout.pointRadius});
    }
    // No letter covers where another line ends, or a line seen end-on.
    std::array<SeenAxis, 3> seen;
    for (int axis = 0; axis < 3; ++axis) {
        seen[axis] = seeAxis(p, point, axis);
        if (seen[axis].endOn && layout.pointRadius > 0.0f) {
            // The line passes through the point: its letter keeps clear of
            // the sphere and the dot together.
            Disc& dot = seen[axis].dot;
            dot.radius = std::max(dot.radius, glm::length(layout.point - dot.centre) +
                                                  layout.pointRadius);
        }
        if (seen[axis].endOn)
            obstacles.push_back(seen[axis].dot);
        else if (seen[axis].shown)
            obstacles.push_back({seen[axis].end, lineEndRadius});
    }
    // Axes seen along their length choose first: their letters have a
    // meaningful place to keep, an end-on axis' letter has none.
    std::vector<glm::vec2> placed;
    for (const bool endOn : {false, true}) {
        for (int axis = 0; axis < 3; ++axis) {
            const SeenAxis& s = seen[axis];
            if (!s.shown || s.endOn != endOn)
                continue;
            AxisLabel& label = layout.labels[axis];
            label.shown = true;
            label.end = s.end;
            label.outward = s.outward;
            label.centre = placeLetter(p, s, obstacles, placed);
            placed.push_back(label.centre);
        }
    }
    return layout;
}
