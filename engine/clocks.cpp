#include "engine/clocks.h"

void TCLOCK::setTempo(double newBpm)
{
    bpm = newBpm;
    secondsPerBeat = 60.0 / bpm;
    msPerBeat = 1000.0 * secondsPerBeat;
    samplesPerBeat = secondsPerBeat * sampleRate;
    cycleSamples = cycleBeats * samplesPerBeat;
}

void TCLOCK::setCycleBeats(double beats)
{
    cycleBeats = beats;
    cycleSamples = cycleBeats * samplesPerBeat;
}

TCLOCKS::TCLOCKS()
{
    transport.resetToDefault();
    transport.bpm = 120.0;
}

void TCLOCKS::setSampleRate(double rate)
{
    for (auto& clock : clocks)
        clock.sampleRate = rate;
}
