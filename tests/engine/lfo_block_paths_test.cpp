// The LFO run takes one of two paths per block: sample by sample for both LFOs when a trigger is
// listened to, or each LFO on its own when none is. Without any trigger arriving, both give the
// same values, marks, phases and counters.

#include "support/engine_fixture.h"
#include "support/play_head_stub.h"
#include <gtest/gtest.h>
#include <cstring>

TEST(Lfo, BlocksWithAndWithoutATriggerSourceRunTheSame)
{
    // LFO 1 loops on the host position, LFO 2 waits for MIDI (a counter growing past its cycle):
    // engine A is given an empty MIDI lane (the sample-by-sample path), engine B none.
    auto a = makeEngine();
    auto b = makeEngine();
    for (auto* d : {a.get(), b.get()})
    {
        d->lfos.lfo[0].setTrigMode(trig_mode::loop);
        d->lfos.lfo[1].setTrigMode(trig_mode::midi);
        d->lfos.lfo[1].setRate(3);
        // A sine on LFO 2 so its values move.
        auto& curve = d->curves[curve_role::lfo2];
        curve.points[0].segType = CV_SINUS;
        curve.refresh();
    }
    PlayHeadStub headA, headB;
    headA.ppq = headB.ppq = 0.3;
    MIDI_EVENT silence[512] = {};
    for (int block = 0; block < 300; ++block)
    {
        const int n = block % 3 == 0 ? 512 : 37 + block % 200;
        for (auto [d, head, midi] : {std::tuple{a.get(), &headA, silence},
                                     std::tuple{b.get(), &headB, (MIDI_EVENT*)nullptr}})
        {
            d->clocks.update(0, head);
            d->lfos.updateBlockPhases(0.0);
            d->lfos.process(n, 64, midi, nullptr);
            head->advance(n);
        }
        for (int k = 0; k < 2; ++k)
        {
            const auto& la = a->lfos.lfo[(size_t)k];
            const auto& lb = b->lfos.lfo[(size_t)k];
            ASSERT_EQ(std::memcmp(la.values, lb.values, sizeof(float) * (size_t)n), 0)
                << "block " << block << ", LFO " << k + 1;
            ASSERT_EQ(std::memcmp(la.marks, lb.marks, (size_t)n), 0)
                << "block " << block << ", LFO " << k + 1;
            ASSERT_EQ(la.clock->phase, lb.clock->phase);
            ASSERT_EQ(la.clock->lastPhase, lb.clock->lastPhase);
            ASSERT_EQ(la.clock->sampleCounter, lb.clock->sampleCounter);
            ASSERT_EQ(takeFlag(const_cast<BYTE_FLAG&>(la.wrapped)),
                      takeFlag(const_cast<BYTE_FLAG&>(lb.wrapped)));
        }
    }
    EXPECT_GT(b->lfos.lfo[1].clock->sampleCounter, 0);
}
