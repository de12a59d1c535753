#include "core/processor.h"
#include "core/state_xml.h"

juce::AudioProcessor::BusesProperties KestrunAudioProcessor::makeBuses()
{
    return juce::AudioProcessor::BusesProperties()
        .withInput("Input", juce::AudioChannelSet::stereo(), true)
        .withInput("Sidechain", juce::AudioChannelSet::stereo(), true)
        .withOutput("Output", juce::AudioChannelSet::stereo(), true);
}

KestrunAudioProcessor::KestrunAudioProcessor()
    : juce::AudioProcessor(makeBuses()), isStandalone(isStandaloneApplication()),
      isPlugin(!isStandalone)
{
    data.processor = this;
    setReportedLatency(data.stft.getFftSize());
    createParameters();
    syncParametersFromEngine();
    data.publishParameters = [this]
    {
        if (takeFlag(data.parametersStale))
            publishParametersToHost();
    };
    startTimer(serviceIntervalMs);
}

KestrunAudioProcessor::~KestrunAudioProcessor()
{
    // Joined before the module can go: its thread runs code of this library.
    updateCheck.reset();
    stopTimer();
    data.publishParameters = nullptr;
}

void KestrunAudioProcessor::timerCallback()
{
    const int latency = pendingLatency.exchange(-1, std::memory_order_relaxed);
    if (latency >= 0)
        setReportedLatency(latency);
    if (data.publishParameters)
        data.publishParameters();
}

namespace
{
bool isOnValue(float v)
{
    return v != 0.0f;
}
} // namespace

void KestrunAudioProcessor::addBoolParameter(zubprmBool*& member, const char* id,
                                             std::function<void(float)> callback)
{
    member = new zubprmBool(&data, id, id, false);
    addParameter(member);
    member->onChange = std::move(callback);
}

void KestrunAudioProcessor::addFloatParameter(zubprmFloat*& member, const char* id, float lo,
                                              float hi, float def,
                                              std::function<void(float)> callback)
{
    member = new zubprmFloat(&data, id, id, lo, hi, def);
    addParameter(member);
    member->onChange = std::move(callback);
}

// The host sees the parameters in the order they are added here: never reorder them.
void KestrunAudioProcessor::createParameters()
{
    auto* d = &data;

    addBoolParameter(globalBypassParam, "global_bypass",
                     [d](float v)
                     {
                         d->bypass = isOnValue(v);
                         d->updateDryWetApplied();
                     });
    addFloatParameter(globalDwParam, "global_dw", 0.0f, 1.0f, 1.0f,
                      [d](float v)
                      {
                          d->dryWetGlobal = v;
                          d->updateDryWetApplied();
                      });
    addBoolParameter(monoParam, "mono", [d](float v) { d->mono = isOnValue(v); });
    addBoolParameter(switcherMidiParam, "switcher_midi",
                     [d](float v) { d->switcher.useMidiIn = isOnValue(v); });
    addBoolParameter(inputMuteParam, "input_mute",
                     [d](float v) { d->inputGain.mute = isOnValue(v); });
    addFloatParameter(inputVolParam, "input_vol", 0.0f, 2.0f, 1.0f,
                      [d](float v) { d->inputGain.volume = v; });
    addBoolParameter(outputMuteParam, "output_mute",
                     [d](float v) { d->masterGain.mute = isOnValue(v); });
    addFloatParameter(outputVolParam, "output_vol", 0.0f, 2.0f, 1.0f,
                      [d](float v) { d->masterGain.volume = v; });

    createCurveParameters();

    // A modulation source switched on or off joins or leaves the matrix's route lists at once.
    addBoolParameter(recorderOnParam, "recorder_on",
                     [d](float v)
                     {
                         d->recorder.on = isOnValue(v);
                         d->modMatrix.refresh();
                     });
    addBoolParameter(envFollowerOnParam, "env_follower_on",
                     [d](float v)
                     {
                         d->envFollower.on = isOnValue(v);
                         d->modMatrix.refresh();
                     });
    addFloatParameter(cutoffParam, "cutoff", -1.0f, 1.0f, 0.0f,
                      [d](float v)
                      {
                          d->fftSettings.cutoffFader = v;
                          d->updateCurveTables(curve_role::freq, DATA_MANAGER::noSlot);
                      });
}

void KestrunAudioProcessor::createCurveParameters()
{
    auto* d = &data;
    struct CurveParams
    {
        zubprmFloat*& dw;
        zubprmBool*& isOn;
        const char* dwId;
        const char* onId;
    };
    // In curve_role order.
    CurveParams curveParams[] = {
        {cvPhaseDwParam, cvPhaseOnParam, "cv_phase_dw", "cv_phase_on"},
        {cvFreqDwParam, cvFreqOnParam, "cv_freq_dw", "cv_freq_on"},
        {cvCorrDwParam, cvCorrOnParam, "cv_corr_dw", "cv_corr_on"},
        {cvDynaDwParam, cvDynaOnParam, "cv_dyna_dw", "cv_dyna_on"},
        {cvShaperDwParam, cvShaperOnParam, "cv_shaper_dw", "cv_shaper_on"},
        {cvLfo1DwParam, cvLfo1OnParam, "cv_lfo1_dw", "cv_lfo1_on"},
        {cvLfo2DwParam, cvLfo2OnParam, "cv_lfo2_dw", "cv_lfo2_on"},
    };
    static_assert(std::size(curveParams) == curve_role::count);
    for (int i = 0; i < curve_role::count; ++i)
    {
        auto& p = curveParams[i];
        addFloatParameter(p.dw, p.dwId, 0.0f, 1.0f, 1.0f,
                          [d, i](float v) { d->curves[i].dryWet = v; });
        addBoolParameter(p.isOn, p.onId,
                         [d, i, rebuild = curve_role::isSpectral(i)](float v)
                         {
                             d->curves[i].isOn = isOnValue(v);
                             if (rebuild)
                                 d->updateCurveTables(i, DATA_MANAGER::noSlot);
                             // An LFO is a modulation source as well.
                             if (curve_role::isLfo(i))
                                 d->modMatrix.refresh();
                             // The scope, which keeps its picture, shows the dynamics' level
                             // while they are on.
                             if (i == curve_role::dyna)
                                 raise(d->scopeFullRepaint);
                         });
    }
}

void KestrunAudioProcessor::syncParametersFromEngine()
{
    auto& d = data;
    auto flag = [](bool on) { return on ? 1.0f : 0.0f; };
    globalBypassParam->setQuietly(flag(d.bypass));
    globalDwParam->setQuietly(globalDwParam->convertTo0to1(d.dryWetGlobal));
    monoParam->setQuietly(flag(d.mono));
    switcherMidiParam->setQuietly(flag(d.switcher.useMidiIn));
    inputMuteParam->setQuietly(flag(d.inputGain.mute));
    inputVolParam->setQuietly(inputVolParam->convertTo0to1(d.inputGain.volume));
    outputMuteParam->setQuietly(flag(d.masterGain.mute));
    outputVolParam->setQuietly(outputVolParam->convertTo0to1(d.masterGain.volume));
    zubprmFloat* dryWets[] = {cvPhaseDwParam,  cvFreqDwParam, cvCorrDwParam, cvDynaDwParam,
                              cvShaperDwParam, cvLfo1DwParam, cvLfo2DwParam};
    zubprmBool* ons[] = {cvPhaseOnParam,  cvFreqOnParam, cvCorrOnParam, cvDynaOnParam,
                         cvShaperOnParam, cvLfo1OnParam, cvLfo2OnParam};
    for (int i = 0; i < curve_role::count; ++i)
    {
        dryWets[i]->setQuietly(dryWets[i]->convertTo0to1(d.curves[i].dryWet));
        ons[i]->setQuietly(flag(d.curves[i].isOn));
    }
    recorderOnParam->setQuietly(flag(d.recorder.isOn()));
    envFollowerOnParam->setQuietly(flag(d.envFollower.isOn()));
    cutoffParam->setQuietly(cutoffParam->convertTo0to1(d.fftSettings.cutoffFader));
}

namespace
{
// Applies f to the parameter as the wrapper it is (each of the 25 is one of the two).
template <typename F> void withHostParameter(juce::AudioProcessorParameter* parameter, F&& f)
{
    if (auto* floatParameter = dynamic_cast<zubprmFloat*>(parameter))
        f(*floatParameter);
    else if (auto* boolParameter = dynamic_cast<zubprmBool*>(parameter))
        f(*boolParameter);
}
} // namespace

void KestrunAudioProcessor::publishParametersToHost()
{
    syncParametersFromEngine();
    // Only the values the host has not heard: a value echoed back would reach the host as an
    // edit (in an automation write mode, a recorded point).
    for (auto* parameter : getParameters())
        withHostParameter(parameter,
                          [parameter](auto& p)
                          {
                              if (p.takeUnheard())
                                  parameter->sendValueChangedMessageToListeners(
                                      parameter->getValue());
                          });
}

void KestrunAudioProcessor::endEditorGestures()
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    for (auto* parameter : getParameters())
        withHostParameter(parameter, [](auto& p) { p.endEditorGesture(); });
}

void KestrunAudioProcessor::prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock)
{
    data.clocks.setSampleRate(sampleRate);
    data.prepare({sampleRate, (juce::uint32)juce::jmax(1, maximumExpectedSamplesPerBlock), 2});
    // An FFT setting restored with a session would otherwise wait out the Setup menu's settling
    // time, with the spectral pass off: an offline render started right after the load would
    // begin without it. Playback is stopped here, so the new framing can be built at once.
    data.stft.applyPendingSettingsNow();
    // Hosts read the latency before they start processing (an offline render compensates what
    // it reads then): the whole of it, look-ahead included, is known here and told at once. No
    // block runs now, so the framework's notice may be posted from this thread.
    pendingLatency.store(-1, std::memory_order_relaxed);
    setReportedLatency(computeLatency());
}

int KestrunAudioProcessor::computeLatency() const
{
    const int lookAhead = data.lfos.lookAheadSamples;
    const bool spectralOn = data.curves[curve_role::phase].isOn ||
                            data.curves[curve_role::freq].isOn ||
                            data.curves[curve_role::corr].isOn;
    const bool removed = data.removeLatency && (!spectralOn || data.bypass);
    return removed ? lookAhead : lookAhead + data.stft.getFftSize();
}

void KestrunAudioProcessor::applyLatency()
{
    reportLatency(computeLatency());
}

void KestrunAudioProcessor::reportLatency(int latency)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        pendingLatency.store(-1, std::memory_order_relaxed);
        setReportedLatency(latency);
    }
    else
    {
        pendingLatency.store(latency, std::memory_order_relaxed);
    }
}

void KestrunAudioProcessor::setReportedLatency(int latency)
{
    // Compared with our own copy: the framework's field is plain, and the host reads it on its
    // own thread.
    std::lock_guard<std::mutex> reporting(latencyReportMutex);
    if (reportedLatency.exchange(latency, std::memory_order_relaxed) != latency)
        setLatencySamples(latency);
}

void KestrunAudioProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    if (auto xml = data.pgm.saveHostSession())
        copyXmlToBinary(*xml, destData);
}

void KestrunAudioProcessor::setStateInformation(const void* blob, int sizeInBytes)
{
    auto refuse = [](const juce::String& why)
    {
        juce::Logger::writeToLog("Kestrun: the host's saved state " + why +
                                 "; kept the current state.");
    };

    // The framework's reader trusts the blob's length and text, and recurses once per element
    // level: a damaged or hostile session must be refused before it gets there.
    juce::String text;
    if (sizeInBytes <= 0 || !statexml::textOfBinaryXml(blob, (size_t)sizeInBytes, text))
        return refuse("is not a Kestrun program");
    if (!statexml::nestingWithin(text))
        return refuse("nests deeper than " + juce::String(statexml::maxNesting) + " levels");
    auto xml = juce::parseXML(text);
    if (xml == nullptr || !xml->hasTagName(KEYS::pgm_node.toString()))
        return refuse("is not a Kestrun program");
    auto tree = juce::ValueTree::fromXml(*xml);
    if (!tree.isValid())
        return refuse("is not a Kestrun program");

    data.pgm.restoreHostSession(tree);
    // The host reads every parameter right after its restore (the VST3 controller's
    // setComponentState), so they take the restored values now, on the restoring thread, and
    // are not published: told of a restore it made itself, the host would take the values for
    // edits, and the telling would come from the message thread while the host still works on
    // its own.
    syncParametersFromEngine();
    for (auto* parameter : getParameters())
        withHostParameter(parameter, [](auto& p) { p.markHeard(); });
}

bool KestrunAudioProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    // Any input layout: processing reads a mono input as both channels, a wider one as stereo.
    const auto out = layouts.getMainOutputChannelSet();
    return out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo();
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new KestrunAudioProcessor();
}
