#pragma once
// The BT.601 equations in floating point, rounded: what the 4:2:0 converter is checked
// against. Tabled per term, so that checking all 2^24 triples stays quick in a sanitizer build.

#include "platform/camera/FrameConvertYuv.h"

#include <cmath>
#include <cstdint>

class TYuvExact
{
public:
    explicit TYuvExact(TYuvRange range)
    {
        const bool full = range == TYuvRange::Full;
        for (int i = 0; i < 256; ++i) {
            FLuma[i] = full ? i : 1.164383 * (i - 16);
            FRedOfV[i] = (full ? 1.402 : 1.596027) * (i - 128);
            FGreenOfU[i] = (full ? 0.344136 : 0.391762) * (i - 128);
            FGreenOfV[i] = (full ? 0.714136 : 0.812968) * (i - 128);
            FBlueOfU[i] = (full ? 1.772 : 2.017232) * (i - 128);
        }
    }

    // The largest difference of a pixel's three channels from the equations; 256 unless
    // its alpha is 255.
    // Plain arithmetic only: called 2^25 times, also where nothing is inlined.
    int Worst(const uint8_t* bgra, int y, int u, int v) const
    {
        if (bgra[3] != 255)
            return 256;
        const double l = FLuma[y];
        const int b = Off(bgra[0], l + FBlueOfU[u]);
        const int g = Off(bgra[1], l - FGreenOfU[u] - FGreenOfV[v]);
        const int r = Off(bgra[2], l + FRedOfV[v]);
        return b > g ? (b > r ? b : r) : (g > r ? g : r);
    }

private:
    static int Off(int got, double want)
    {
        const int rounded = want <= 0 ? 0 : want >= 255 ? 255 : static_cast<int>(std::lround(want));
        return got > rounded ? got - rounded : rounded - got;
    }

    double FLuma[256] {}, FRedOfV[256] {}, FGreenOfU[256] {}, FGreenOfV[256] {}, FBlueOfU[256] {};
};
