// The end-to-end harness itself: a program that crashes or reports a sanitizer error
// fails the test that ran it, and the harness's waits end with the program instead of
// running out.

#include "tests/support/E2EHarness.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>

namespace
{

using namespace e2e;

const std::string MainTitle = "Quelbar - Skerrow";

// EXPECT_NONFATAL_FAILURE's statement sees no locals.
std::unique_ptr<Display> TheDisplay;
std::unique_ptr<Folders> TheFolders;

class HarnessE2E : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TheDisplay = std::make_unique<Display>();
        TheFolders = std::make_unique<Folders>();
    }
    void TearDown() override
    {
        TheFolders.reset();
        TheDisplay.reset();
    }
};

// Waits on a state that never comes: only the program's end can stop it in time.
void ExpectTheWaitEndsWithTheProgram(Program& p)
{
    constexpr auto limit = 100s;
    const auto from = Clock::now();
    p.WaitForState([](const State&) { return false; }, limit);
    EXPECT_FALSE(p.Running());
    EXPECT_LT(Clock::now() - from, Scaled(limit) / 2) << "the wait ran out instead of seeing the end";
}

void RunUntilItSegfaults()
{
    Program p(*TheDisplay, *TheFolders, "segfault");
    const State s = p.WaitForState([](const State& st) { return HasWindow(st, MainTitle); }, 60s);
    ASSERT_TRUE(HasWindow(s, MainTitle)) << p.Log();
    // Sent from outside the harness, as the program's own fault would raise it.
    ::kill(std::stoi(Value(s, "pid")), SIGSEGV);
    ExpectTheWaitEndsWithTheProgram(p);
}

TEST_F(HarnessE2E, AProgramThatCrashesFailsTheTest)
{
    // Under AddressSanitizer the signal comes as its report.
    EXPECT_NONFATAL_FAILURE(RunUntilItSegfaults(), "run segfault: the program");
}

#if defined(__SANITIZE_ADDRESS__)
void RunUntilTheSanitizerReports()
{
    // Reading a list of two megabytes takes an allocation above the limit set below.
    WriteFile(TheFolders->Program() + "/list.txt", std::string(2 * 1024 * 1024, 'x'));
    Program p(*TheDisplay, *TheFolders, "report");
    ExpectTheWaitEndsWithTheProgram(p);
}

// The options come from the test's own environment, as scripts/test.sh exports them:
// with a limit on one allocation, a larger one is an error report that ends the program.
TEST_F(HarnessE2E, ASanitizerReportInTheProgramFailsTheTest)
{
    const char* given = std::getenv("ASAN_OPTIONS");
    const std::string before = given ? given : "";
    ::setenv("ASAN_OPTIONS", (before + ":max_allocation_size_mb=1:allocator_may_return_null=0").c_str(), 1);
    EXPECT_NONFATAL_FAILURE(RunUntilTheSanitizerReports(), "run report: the program's sanitizer reported an error");
    if (given)
        ::setenv("ASAN_OPTIONS", before.c_str(), 1);
    else
        ::unsetenv("ASAN_OPTIONS");
}
#endif

} // namespace
