#include "detector/GreyRows.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace
{

TEST(GreyRows, EveryKernelSetGivesThePlainSums)
{
    int count = 0;
    const TGreyRowKernels* const* sets = GreyRowKernelSets(count);
    ASSERT_GE(count, 1);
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
                // The largest sum and a wrap of the 16-bit column sum.
                src[offset * 4 + 0] = src[offset * 4 + 1] = src[offset * 4 + 2] = 255;
            }
            std::vector<uint16_t> start(static_cast<size_t>(n) + 1);
            for (uint16_t& v : start)
                v = static_cast<uint16_t>(rng());
            std::vector<uint16_t> want = start;
            for (int32_t x = 0; x < n; ++x) {
                const uint8_t* p = &src[static_cast<size_t>(x + offset) * 4];
                want[static_cast<size_t>(x)]
                    = static_cast<uint16_t>(want[static_cast<size_t>(x)] + (p[0] + p[1] + p[2]) / 3);
            }

            std::vector<uint16_t> sums = start;
            k.AddRow(src.data() + ptrdiff_t { offset } * 4, sums.data(), n);
            EXPECT_EQ(sums, want) << "AddRow n=" << n;

            // SwapInRow: the old last row's greys, then src over both rows.
            std::vector<uint8_t> last(src.size() + 8);
            for (uint8_t& v : last)
                v = static_cast<uint8_t>(rng());
            const std::vector<uint8_t> oldLast = last;
            std::vector<uint16_t> wantLast = start;
            for (int32_t x = 0; x < n; ++x) {
                const uint8_t* p = &oldLast[static_cast<size_t>(x) * 4];
                wantLast[static_cast<size_t>(x)]
                    = static_cast<uint16_t>(wantLast[static_cast<size_t>(x)] + (p[0] + p[1] + p[2]) / 3);
            }
            std::vector<uint8_t> cur(src.size() + 8, 0xAB);
            std::vector<uint16_t> curSums = start;
            std::vector<uint16_t> lastSums = start;
            k.SwapInRow(
                src.data() + ptrdiff_t { offset } * 4, cur.data(), last.data(), curSums.data(), lastSums.data(), n);
            EXPECT_EQ(curSums, want) << "SwapInRow n=" << n;
            EXPECT_EQ(lastSums, wantLast) << "SwapInRow n=" << n;
            for (size_t i = 0; i < cur.size(); ++i) {
                const bool copied = i < static_cast<size_t>(n) * 4;
                ASSERT_EQ(cur[i], copied ? src[static_cast<size_t>(offset) * 4 + i] : 0xAB)
                    << "n=" << n << " byte " << i;
                ASSERT_EQ(last[i], copied ? src[static_cast<size_t>(offset) * 4 + i] : oldLast[i])
                    << "n=" << n << " byte " << i;
            }
        }
    }
}

} // namespace
