// What the tests of the view's axis letters share: a turned camera, the
// view's side, and what must hold of every layout of the letters.
#pragma once

#include "view/view.h"

#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <string>

// The default camera turned `yaw` about its up vector, then `pitch` about
// its right one, as dragging with the right button turns it.
inline Camera turnedCamera(float yaw, float pitch)
{
    Camera c;
    rotateCamera(c, c.up, yaw);
    rotateCamera(c, c.right, pitch);
    return c;
}

inline constexpr int viewSide = 163;

// How far the box of a letter centred at `centre` is from `p`; 0 inside.
inline float boxDistance(const glm::vec2& centre, const glm::vec2& p)
{
    const float dx = std::max(std::abs(p.x - centre.x) - axisLabelWidth / 2, 0.0f);
    const float dy = std::max(std::abs(p.y - centre.y) - axisLabelHeight / 2, 0.0f);
    return std::sqrt(dx * dx + dy * dy);
}

// What must hold of every layout: each letter wholly on the view, near the
// end of its line and covering no other line's end, clear of the sphere,
// and no two letters closer than the gap.
inline void expectReadableLayout(const AxisLabelLayout& layout)
{
    constexpr float slack = 1e-3f;
    for (int axis = 0; axis < 3; ++axis) {
        const AxisLabel& label = layout.labels[axis];
        SCOPED_TRACE("letter " + std::string(1, "XYZ"[axis]));
        ASSERT_TRUE(label.shown);
        EXPECT_GE(label.centre.x - axisLabelWidth / 2, -slack);
        EXPECT_LE(label.centre.x + axisLabelWidth / 2, viewSide + slack);
        EXPECT_GE(label.centre.y - axisLabelHeight / 2, -slack);
        EXPECT_LE(label.centre.y + axisLabelHeight / 2, viewSide + slack);
        EXPECT_LE(boxDistance(label.centre, label.end), 2.5f * axisLabelHeight);
        EXPECT_GE(boxDistance(label.centre, layout.point), layout.pointRadius + axisLabelGap - slack);
        for (int other = 0; other < 3; ++other) {
            if (other == axis)
                continue;
            const AxisLabel& o = layout.labels[other];
            EXPECT_GT(boxDistance(label.centre, o.end), 0.0f) << "on the end of " << "XYZ"[other];
            if (other > axis) {
                EXPECT_TRUE(std::abs(label.centre.x - o.centre.x) >= axisLabelWidth + axisLabelGap - slack ||
                            std::abs(label.centre.y - o.centre.y) >= axisLabelHeight + axisLabelGap - slack)
                    << "too near " << "XYZ"[other];
            }
        }
    }
}
