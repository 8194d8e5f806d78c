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
            k.AddRow(src.data() + offset * 4, sums.data(), n);
            EXPECT_EQ(sums, want) << "AddRow n=" << n;

            std::vector<uint8_t> dst1(src.size() + 8, 0xAB);
            std::vector<uint8_t> dst2(src.size() + 8, 0xCD);
            sums = start;
            k.CopyAddRow(src.data() + offset * 4, dst1.data(), dst2.data(), sums.data(), n);
            EXPECT_EQ(sums, want) << "CopyAddRow n=" << n;
            for (size_t i = 0; i < dst1.size(); ++i) {
                const bool copied = i < static_cast<size_t>(n) * 4;
                ASSERT_EQ(dst1[i], copied ? src[offset * 4 + i] : 0xAB) << "n=" << n << " byte " << i;
                ASSERT_EQ(dst2[i], copied ? src[offset * 4 + i] : 0xCD) << "n=" << n << " byte " << i;
            }
        }
    }
}

} // namespace
