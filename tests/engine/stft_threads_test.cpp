// The engine's own threads (the FFT worker and the framing builder) sleep while no block
// arrives: a host that stops calling process() pays no CPU time for an idle instance.

#include "support/stft_test_support.h"
#include <gtest/gtest.h>
#include <chrono>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace stft_test;

namespace
{
struct THREAD_STATE
{
    char state = '?';
    long long ticks = 0; // user + system CPU time, in clock ticks
};

// Every thread of this process with the given name, from /proc.
std::vector<THREAD_STATE> threadsNamed(const std::string& name)
{
    std::vector<THREAD_STATE> found;
    DIR* dir = opendir("/proc/self/task");
    if (dir == nullptr)
        return found;
    while (const dirent* entry = readdir(dir))
    {
        const std::string task = std::string("/proc/self/task/") + entry->d_name;
        std::string comm;
        std::getline(std::ifstream(task + "/comm"), comm);
        if (comm != name)
            continue;
        std::string stat;
        std::getline(std::ifstream(task + "/stat"), stat);
        // After the parenthesised name: state, then fields 4.. ; utime and stime are 14 and 15.
        std::istringstream rest(stat.substr(stat.rfind(')') + 2));
        THREAD_STATE t;
        rest >> t.state;
        std::string skip;
        for (int field = 4; field <= 13; ++field)
            rest >> skip;
        long long user = 0, system = 0;
        rest >> user >> system;
        t.ticks = user + system;
        found.push_back(t);
    }
    closedir(dir);
    return found;
}
} // namespace

TEST(StftThreads, SleepWhileNoBlockArrives)
{
    // Stereo at 16384 / 32 with the correlation curve on: the worker takes part in every hop.
    auto d = makeEngine(16384, 512, 2, false);
    for (int c = curve_role::phase; c <= curve_role::corr; ++c)
        d->curves[c].isOn = true;
    run(d->stft, noise(44100), 512);

    auto engineThreads = []
    {
        auto all = threadsNamed("kestrun fft");
        const auto builder = threadsNamed("kestrun framing");
        all.insert(all.end(), builder.begin(), builder.end());
        return all;
    };
    ASSERT_EQ(engineThreads().size(), 2u) << "the worker and the builder, by name";
    // Both go to sleep soon after the last block (the worker may spin for a few microseconds)...
    bool asleep = false;
    for (int i = 0; i < 200 && !asleep; ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        asleep = true;
        for (const auto& t : engineThreads())
            asleep = asleep && t.state == 'S';
    }
    ASSERT_TRUE(asleep);
    // ... and stay asleep: no CPU time passes while no block arrives.
    long long before = 0, after = 0;
    for (const auto& t : engineThreads())
        before += t.ticks;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (const auto& t : engineThreads())
        after += t.ticks;
    EXPECT_EQ(after, before);
}
