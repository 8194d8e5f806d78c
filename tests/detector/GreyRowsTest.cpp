/*
 * Checks that every grey-row kernel set gives the same results as a plain per-pixel reading.
 * StoreRow must write (B + G + R) div 3 for exactly n pixels. CompareRow must add the current
 * greys and the previous row's greys to two 16-bit column sums, write the current greys to the
 * next row and leave the previous row unchanged. Row lengths 0 to 70, read from starts shifted by
 * 0 to 3 pixels, cover short tails and unaligned reads.
 */
#include "detector/GreyRows.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace
{

TEST(GreyRows, EveryKernelSetGivesThePlainGreysAndSums)
{
    int count = 0;
    const TGreyRowKernels* const* sets = GreyRowKernelSets(count);
    ASSERT_GE(count, 1);
    // A fixed seed keeps a failing kernel and row length reproducible.
    std::mt19937 rng(5);
    for (int s = 0; s < count; ++s) {
        const TGreyRowKernels& k = *sets[s];
        SCOPED_TRACE(k.Name);
        for (int32_t n = 0; n <= 70; ++n) {
            const int32_t offset = n % 4; // unaligned starts
            std::vector<uint8_t> src(static_cast<size_t>(n + offset) * 4);
            for (uint8_t& b : src)
                b = static_cast<uint8_t>(rng());
            if (n > 0) {
                // The largest grey, and a wrap of the 16-bit column sum.
                src[offset * 4 + 0] = src[offset * 4 + 1] = src[offset * 4 + 2] = 255;
            }
            const uint8_t* row = src.data() + ptrdiff_t { offset } * 4;
            // The three bytes past n start as 0xAB and must stay so, which catches a kernel that
            // writes beyond its count.
            std::vector<uint8_t> want(static_cast<size_t>(n) + 3, 0xAB); // bytes past n stay
            for (int32_t x = 0; x < n; ++x) {
                const uint8_t* p = row + ptrdiff_t { x } * 4;
                want[static_cast<size_t>(x)] = static_cast<uint8_t>((p[0] + p[1] + p[2]) / 3);
            }

            std::vector<uint8_t> greys(want.size(), 0xAB);
            k.StoreRow(row, greys.data(), n);
            EXPECT_EQ(greys, want) << "StoreRow n=" << n;

            std::vector<uint8_t> last(want.size());
            for (uint8_t& v : last)
                v = static_cast<uint8_t>(rng());
            last.back() = 0xAB;
            // start holds one sum more than n; the expected loop leaves that last sum as it was,
            // so CompareRow must not touch it either.
            std::vector<uint16_t> start(static_cast<size_t>(n) + 1);
            for (uint16_t& v : start)
                v = static_cast<uint16_t>(rng());
            std::vector<uint16_t> wantCur = start;
            std::vector<uint16_t> wantLast = start;
            for (size_t x = 0; x < static_cast<size_t>(n); ++x) {
                // The casts make the expected sums wrap modulo 65536 as the kernel's sums must, so
                // 65500 + 100 gives 64.
                wantCur[x] = static_cast<uint16_t>(wantCur[x] + want[x]);
                wantLast[x] = static_cast<uint16_t>(wantLast[x] + last[x]);
            }
            std::vector<uint8_t> next(want.size(), 0xAB);
            const std::vector<uint8_t> lastBefore = last;
            std::vector<uint16_t> curSums = start;
            std::vector<uint16_t> lastSums = start;
            k.CompareRow(row, last.data(), next.data(), curSums.data(), lastSums.data(), n);
            EXPECT_EQ(curSums, wantCur) << "CompareRow n=" << n;
            EXPECT_EQ(lastSums, wantLast) << "CompareRow n=" << n;
            EXPECT_EQ(next, want) << "CompareRow n=" << n;
            EXPECT_EQ(last, lastBefore) << "CompareRow n=" << n;
        }
    }
}

} // namespace
