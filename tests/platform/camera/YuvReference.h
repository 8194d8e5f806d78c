#pragma once
// The BT.601 equations in floating point, rounded: what the 4:2:0 converter is checked against.

#include "platform/camera/FrameConvertYuv.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>

// Blue, green, red.
inline std::array<int, 3> ExactBgr(int y, int u, int v, TYuvRange range)
{
    double b, g, r;
    if (range == TYuvRange::Full) {
        r = y + 1.402 * (v - 128);
        g = y - 0.344136 * (u - 128) - 0.714136 * (v - 128);
        b = y + 1.772 * (u - 128);
    } else {
        const double l = 1.164383 * (y - 16);
        r = l + 1.596027 * (v - 128);
        g = l - 0.391762 * (u - 128) - 0.812968 * (v - 128);
        b = l + 2.017232 * (u - 128);
    }
    const auto rounded = [](double c) { return static_cast<int>(std::lround(std::clamp(c, 0.0, 255.0))); };
    return { rounded(b), rounded(g), rounded(r) };
}

// The largest difference of a pixel's three channels from the equations; its alpha must be 255.
inline int WorstChannel(const uint8_t* bgra, int y, int u, int v, TYuvRange range)
{
    if (bgra[3] != 255)
        return 256;
    const std::array<int, 3> want = ExactBgr(y, u, v, range);
    int worst = 0;
    for (int c = 0; c < 3; ++c)
        worst = std::max(worst, std::abs(bgra[c] - want[static_cast<size_t>(c)]));
    return worst;
}
