// A process that dies while its standard error is captured (a sanitizer's report, an abort, a
// crash) still shows what was captured, and then the run's last words: the soaks' reports of
// such faults depend on it.

#include "stderr_capture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <iostream>

namespace kestrun::host::test
{
namespace
{

enum DEATH
{
    byAbort,
    byTrap,
    byInvalidWrite
};

void dieBy(DEATH how)
{
    if (how == byAbort)
        std::abort();
    if (how == byTrap)
        __builtin_trap();
    // An address no mapping holds (not null, which the compiler may turn into a trap).
    auto* volatile nowhere = reinterpret_cast<int*>(std::uintptr_t{16});
    *nowhere = 1;
}

TEST(StderrCapture, ADyingProcessReplaysWhatWasCaptured)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const auto how : {byAbort, byTrap, byInvalidWrite})
    {
        SCOPED_TRACE(how == byAbort ? "abort" : (how == byTrap ? "trap" : "invalid write"));
        EXPECT_DEATH(
            {
                StderrCapture capture;
                ASSERT_TRUE(capture.isCapturing());
                std::cerr << "written before the fault" << std::endl;
                StderrCapture::setLastWords("the run's last words\n");
                dieBy(how);
            },
            "written before the fault(.|\n)*the run's last words");
    }
}

} // namespace
} // namespace kestrun::host::test
