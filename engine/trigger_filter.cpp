#include "engine/trigger_filter.h"

void TRIGGER_FILTER::prepare(const juce::dsp::ProcessSpec& spec)
{
    if (analysis.getNumChannels() != 1 || analysis.getNumSamples() != (int)spec.maximumBlockSize)
        analysis.setSize(1, (int)spec.maximumBlockSize);
}
