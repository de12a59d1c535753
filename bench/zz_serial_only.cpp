// quick driver: serial engine only, for profiling
#include "core/data_manager.h"
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>
#include <cstdlib>
int main(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    // An 's' first argument selects serial channel-pair processing, an 'o' second argument turns
    // the octaver on; missing arguments mean off.
    const bool serial = argc > 1 && argv[1][0] == 's';
    const bool octaver = argc > 2 && argv[2][0] == 'o';
    auto d = std::make_unique<DATA_MANAGER>();
    d->prepare({48000.0, 512u, 2});
    d->fftSettings.isMono = false;
    d->stft.configure(16384, 512, 2);
    d->stft.channelPair().setSerial(serial);
    for (int c = 0; c < 3; ++c) d->curves[c].isOn = true;
    d->firPhase.generalL = 30.0f;
    d->firPhase.octaverOn = octaver;
    // The tables are filled in the set beginWrite returns, then handed over by publish.
    auto& tables = d->curveTables.beginWrite();
    for (int k = 0; k < CURVE_TABLE_SET::numBins; ++k)
    { tables.phase[k] = std::sin(0.002f * k); tables.mag[k] = 0.5f + 0.5f * std::cos(0.001f * k); tables.corr[k] = 0.5f; }
    d->curveTables.publish();
    std::vector<float> l(512), r(512);
    uint32_t x = 1;
    // 930 blocks of 512 samples: at 48 kHz about 9.9 seconds.
    for (int b = 0; b < 93 * 10; ++b) {
        // A fixed-seed generator gives left values in -0.5 to 0.5; right is half of left plus 0.1,
        // the same signal every run.
        for (int i = 0; i < 512; ++i) { x = x * 1664525u + 1013904223u; l[i] = (float)((double)x / 4294967296.0 - 0.5); r[i] = 0.5f * l[i] + 0.1f; }
        d->stft.processSamples(l.data(), r.data(), 512);
    }
    printf("%f\n", l[0]);
}
