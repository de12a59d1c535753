#include "support/processor_fixture.h"
#include <gtest/gtest.h>

TEST(Processor, ReportsFftSizeAfterConstruction)
{
    auto p = std::make_unique<KestrunAudioProcessor>();
    EXPECT_EQ(p->getLatencySamples(), 4096);
    EXPECT_EQ(p->getParameters().size(), 25);
}
