// The VST3 SDK's interface headers only; JUCE's own hosting code defines their IIDs.
#include <juce_core/system/juce_CompilerWarnings.h>
#include <juce_core/system/juce_TargetPlatform.h>
#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>
#undef JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY

#include "plugin_host.h"
#include "message_loop.h"
#include "core/state_xml.h"

#include <dlfcn.h>
#include <sys/utsname.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <thread>

namespace kestrun::host
{
namespace
{

// Stands for "no number": the range check in toNormalised and the display code see a non-finite
// value and skip it or print "?".
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

// Plug-in text with a unit, such as "-12 dB", is not a whole number to parseNumber, so it gives
// NaN rather than -12.
double numberOrNaN(const juce::String& text)
{
    return parseNumber(text).value_or(notANumber);
}

bool isBooleanParameter(const juce::AudioProcessorParameter& p)
{
    // VST3 has no bool type: JUCE's wrapper exports a bool as a two-step discrete parameter.
    return p.isBoolean() || (p.isDiscrete() && p.getNumSteps() == 2);
}

// The deleter lets a unique_ptr own a dlopen handle, so every early return in openBundleLibrary
// closes the library again.
struct LibraryCloser
{
    void operator()(void* handle) const { dlclose(handle); }
};
using LibraryHandle = std::unique_ptr<void, LibraryCloser>;

// JUCE's VST3 loader looks for Contents/<machine>-linux/<name>.so and only asserts when the
// factory is missing; opening it first gives the user the dynamic loader's own reason.
LibraryHandle openBundleLibrary(const juce::File& bundle, juce::String& error)
{
    // The path depends only on the bundle's name and the machine type from uname; the file is not
    // opened there.
    const auto library = bundleLibrary(bundle);

    if (!library.existsAsFile())
    {
        error = "Cannot load " + bundle.getFullPathName() + ": it has no " +
                library.getFullPathName() + " (not a VST3 bundle built for this machine)";
        return nullptr;
    }

    // RTLD_NOW resolves every symbol now, so a missing dependency fails here with the loader's
    // message instead of on first use; RTLD_LOCAL keeps the plug-in's symbols out of the global
    // namespace.
    LibraryHandle handle(dlopen(library.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL));
    if (handle == nullptr)
    {
        // dlerror may return null, so a generic reason stands in for it in the message.
        const char* reason = dlerror();
        error = "Cannot load " + library.getFullPathName() + ": " +
                juce::String(reason != nullptr ? reason : "unknown dynamic loader error");
        return nullptr;
    }

    // A library that loads but lacks the VST3 entry point is refused here, before JUCE's loader
    // would only assert.
    if (dlsym(handle.get(), "GetPluginFactory") == nullptr)
    {
        error = "Cannot load " + library.getFullPathName() +
                ": it does not export GetPluginFactory (not a VST3 plug-in)";
        return nullptr;
    }
    return handle;
}

// Processes on a thread of its own, as a host's audio thread would. While waiting, this
// (message) thread either runs the message loop or holds it: see render().
void runOnAudioThread(const std::function<void()>& job, bool pumpWhileWaiting)
{
    // The worker sets this flag when the job returns, so the pumping loop knows when to stop
    // running the message loop.
    std::atomic<bool> done{false};
    std::thread worker(
        [&]
        {
            job();
            done.store(true);
        });

    // With pumping, the message loop runs in 2 ms slices until the job finishes. Without it, this
    // thread simply blocks in join, so no timer or message callback can run while the job is
    // processing.
    if (pumpWhileWaiting)
        while (!done.load())
            message_loop::runFor(2);

    worker.join();
}

// Copies `source` into `numSamples` samples of the given bus channels, starting at `offset`
// in the source; a mono source feeds every channel, and past its end there is silence.
void fillBus(juce::AudioBuffer<float>& block, const juce::AudioProcessor& plugin, int busIndex,
             const juce::AudioBuffer<float>* source, juce::int64 offset, int numSamples)
{
    // Source channels are taken by bus channel number, while destinations are found through the
    // plug-in's own channel mapping into the process buffer.
    const int busChannels = plugin.getChannelCountOfBus(true, busIndex);
    for (int ch = 0; ch < busChannels; ++ch)
    {
        const int dest = plugin.getChannelIndexInProcessBlockBuffer(true, busIndex, ch);
        // A bus channel with no place in the block buffer is skipped rather than written out of
        // range.
        if (dest < 0 || dest >= block.getNumChannels())
            continue;

        // Clearing first means a missing source, or the part past the source's end, stays silent.
        // Example: offset 1000 into 1200 samples with a 512-sample block copies 200 samples, and
        // the other 312 remain zero.
        block.clear(dest, 0, numSamples);
        if (source == nullptr || offset >= source->getNumSamples())
            continue;

        // A mono source is copied into every channel of the bus; otherwise channel numbers match
        // one to one.
        const int sourceChannel = source->getNumChannels() == 1 ? 0 : ch;
        const int available =
            (int)std::min<juce::int64>(numSamples, source->getNumSamples() - offset);
        block.copyFrom(dest, 0, *source, sourceChannel, (int)offset, available);
    }
}

// The only fits accepted are an exact channel match and a mono file, which fillBus spreads over
// every channel of the bus.
bool channelCountFits(int fileChannels, int busChannels)
{
    return fileChannels == busChannels || fileChannels == 1;
}

} // namespace

// The whole trimmed text must parse: "0.5" gives 0.5, "0.5x" and "12 dB" give nullopt because
// strtod stops early, and "inf" or "nan" give nullopt because they are not finite.
std::optional<double> parseNumber(const juce::String& text)
{
    const auto trimmed = text.trim().toStdString();
    if (trimmed.empty())
        return std::nullopt;

    char* end = nullptr;
    const double value = std::strtod(trimmed.c_str(), &end);
    if (end != trimmed.c_str() + trimmed.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Prints six decimals and then trims trailing zeros and the point. Example: 1.5 prints as
// "1.500000" and ends as "1.5", and 2.0 passes through "2." to "2". A tiny negative value passes
// through "-0.000000" to "-0", which becomes "0".
juce::String formatNumber(double value)
{
    if (!std::isfinite(value))
        return "?";
    auto text = juce::String(value, 6).trimCharactersAtEnd("0").trimCharactersAtEnd(".");
    return text == "-0" ? juce::String("0") : text;
}

juce::File bundleLibrary(const juce::File& bundle)
{
    struct utsname machine
    {
    };
    // When uname fails, the machine name falls back to x86_64, so the path is still built.
    juce::String machineName = uname(&machine) == 0 ? juce::String(machine.machine) : "x86_64";
    return bundle.getChildFile("Contents")
        .getChildFile(machineName + "-linux")
        .getChildFile(bundle.getFileNameWithoutExtension() + ".so");
}

std::unique_ptr<juce::AudioPluginInstance> loadBundle(const juce::File& bundlePath,
                                                      juce::String& error)
{
    // JUCE finds the library from the bundle's own name, so "Kestrun.vst3/Contents/x/../.."
    // (what a build's target directory gives) must become ".../Kestrun.vst3" first.
    std::error_code ec;
    // weakly_canonical resolves ".." and "." even when the tail does not exist. On any error the
    // path given is used unchanged.
    const auto canonical =
        std::filesystem::weakly_canonical(bundlePath.getFullPathName().toStdString(), ec);
    const juce::File bundle = ec ? bundlePath : juce::File(juce::String(canonical.string()));

    if (!bundle.exists())
    {
        error = "Cannot load " + bundle.getFullPathName() + ": no such file or folder";
        return nullptr;
    }
    if (!bundle.hasFileExtension(".vst3"))
    {
        error = "Cannot load " + bundle.getFullPathName() + ": a VST3 bundle's name ends in .vst3";
        return nullptr;
    }
    // Held until JUCE has opened the library as well, so it is loaded (and initialised) once.
    const auto library = openBundleLibrary(bundle, error);
    // The error text has already been set by openBundleLibrary; only the first plug-in type the
    // bundle lists is instantiated below.
    if (library == nullptr)
        return nullptr;

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile(types, bundle.getFullPathName());
    if (types.isEmpty())
    {
        error = "Cannot load " + bundle.getFullPathName() + ": the bundle lists no plug-in";
        return nullptr;
    }

    juce::String formatError;
    // The instance is created at 44100 Hz with 512-sample blocks; render and describePlugin
    // prepare it again with their own rate and block size.
    auto instance = format.createInstanceFromDescription(*types[0], 44100.0, 512, formatError);
    if (instance == nullptr)
    {
        error = "Cannot load " + bundle.getFullPathName() + ": " +
                (formatError.isNotEmpty() ? formatError : juce::String("instance creation failed"));
        return nullptr;
    }
    return instance;
}

juce::String hostIdForParameterId(const juce::String& parameterId)
{
    // Masking to 31 bits keeps the decimal string non-negative. Example: a hash of -5 becomes
    // 0xFFFFFFFB as unsigned and 2147483643 after the mask.
    const auto hash = static_cast<juce::uint32>(parameterId.hashCode()) & 0x7fffffffu;
    return juce::String(hash);
}

std::vector<ParameterInfo> describeParameters(juce::AudioPluginInstance& plugin)
{
    std::vector<ParameterInfo> result;
    for (auto* p : plugin.getParameters())
    {
        ParameterInfo info;
        info.index = p->getParameterIndex();
        // Only parameters JUCE hosts with an ID get a hostId; for any other, the field keeps its
        // default.
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*>(p))
            info.hostId = hosted->getParameterID();
        info.name = p->getName(128);
        info.isBoolean = isBooleanParameter(*p);
        info.defaultNormalised = p->getDefaultValue();
        info.label = p->getLabel();
        info.automatable = p->isAutomatable();

        if (info.isBoolean)
        {
            info.minValue = 0.0;
            info.maxValue = 1.0;
            // A boolean's normalised default is rounded at 0.5, so 0.5 and above count as on.
            info.defaultValue = info.defaultNormalised >= 0.5f ? 1.0 : 0.0;
        }
        else
        {
            // VST3 carries no real range; the plug-in's own text at 0 and 1 is the best source.
            info.minValue = numberOrNaN(p->getText(0.0f, 64));
            // Text with units or words gives NaN here, so the range is then unknown rather than
            // wrong.
            info.maxValue = numberOrNaN(p->getText(1.0f, 64));
            info.defaultValue = numberOrNaN(p->getText(info.defaultNormalised, 64));
        }
        result.push_back(info);
    }
    return result;
}

std::vector<BusInfo> describeBuses(const juce::AudioPluginInstance& plugin)
{
    std::vector<BusInfo> result;
    // Input buses come first and then output buses, in the plug-in's own order within each group.
    for (const bool isInput : {true, false})
    {
        for (int i = 0; i < plugin.getBusCount(isInput); ++i)
        {
            const auto* bus = plugin.getBus(isInput, i);
            // Channel counts come from the last enabled layout, so a disabled side-chain still
            // reports the channels it would have when enabled.
            result.push_back(
                {isInput, bus->getName(), bus->getLastEnabledLayout().size(), bus->isEnabled()});
        }
    }
    return result;
}

juce::AudioProcessorParameter* findParameter(juce::AudioPluginInstance& plugin,
                                             const juce::String& parameterId)
{
    // An empty ID would match no hashed host ID and could match an unnamed parameter, so it is
    // refused outright.
    if (parameterId.isEmpty())
        return nullptr;

    // The first pass matches the hashed form that hostIdForParameterId makes; the second accepts
    // the display name or a raw host ID typed directly.
    const auto hostId = hostIdForParameterId(parameterId);
    for (auto* p : plugin.getParameters())
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*>(p))
            if (hosted->getParameterID() == hostId)
                return p;

    for (auto* p : plugin.getParameters())
    {
        const auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*>(p);
        if (p->getName(128) == parameterId ||
            (hosted != nullptr && hosted->getParameterID() == parameterId))
            return p;
    }
    return nullptr;
}

std::optional<float> toNormalised(juce::AudioProcessorParameter& parameter,
                                  const juce::String& valueText, juce::String& error)
{
    const auto name = parameter.getName(128);
    const auto text = valueText.trim().toLowerCase();

    // Boolean words are matched after trimming and lower-casing, so " ON " is accepted.
    if (isBooleanParameter(parameter))
    {
        if (text == "1" || text == "on" || text == "true" || text == "yes")
            return 1.0f;
        if (text == "0" || text == "off" || text == "false" || text == "no")
            return 0.0f;
        error = "Bad value '" + valueText + "' for " + name + ": it is on/off, give 1 or 0";
        return std::nullopt;
    }

    const auto value = parseNumber(text);
    if (!value)
    {
        error = "Bad value '" + valueText + "' for " + name + ": not a number";
        return std::nullopt;
    }

    const double minValue = numberOrNaN(parameter.getText(0.0f, 64));
    const double maxValue = numberOrNaN(parameter.getText(1.0f, 64));
    // When either end of the range is not a plain number, any finite value passes on to the
    // plug-in's own conversion.
    if (std::isfinite(minValue) && std::isfinite(maxValue))
    {
        // The slack is a billionth of the span, so rounding in the displayed ends does not refuse
        // an end value. Example: a range of 0 to 10 accepts up to 10.00000001. Taking min and max
        // also allows an inverted range.
        const double slack = 1.0e-9 * std::abs(maxValue - minValue);
        if (*value < std::min(minValue, maxValue) - slack ||
            *value > std::max(minValue, maxValue) + slack)
        {
            error = "Bad value '" + valueText + "' for " + name + ": its range is " +
                    formatNumber(minValue) + " to " + formatNumber(maxValue);
            return std::nullopt;
        }
    }

    // The plug-in converts its own text, so a skewed range maps as the plug-in intends.
    return juce::jlimit(0.0f, 1.0f, parameter.getValueForText(juce::String(*value, 9)));
}

std::optional<ParameterSetting> parseParameterSetting(juce::AudioPluginInstance& plugin,
                                                      const juce::String& assignment,
                                                      juce::String& error)
{
    // Rejected forms are a missing '=' (index -1), an empty ID ("=5", index 0) and an empty value
    // ("gain="). The value part is trimmed later, in toNormalised.
    const int equals = assignment.indexOfChar('=');
    if (equals <= 0 || equals == assignment.length() - 1)
    {
        error = "Bad --param '" + assignment + "': write it as id=value";
        return std::nullopt;
    }

    const auto id = assignment.substring(0, equals).trim();
    auto* parameter = findParameter(plugin, id);
    if (parameter == nullptr)
    {
        error = "Unknown parameter ID '" + id + "' (kestrun_host info <bundle> lists them)";
        return std::nullopt;
    }

    const auto normalised = toNormalised(*parameter, assignment.substring(equals + 1), error);
    if (!normalised)
        return std::nullopt;
    return ParameterSetting{parameter, *normalised};
}

bool setSidechainEnabled(juce::AudioPluginInstance& plugin, bool enabled, juce::String& error)
{
    auto layout = plugin.getBusesLayout();
    // With no second input bus, a request to disable the side-chain succeeds without changes; only
    // a request to enable it fails.
    if (layout.inputBuses.size() < 2)
    {
        if (!enabled)
            return true;
        error = "The plug-in has no side-chain input";
        return false;
    }

    // Every input bus after the main one is switched together, using the layout it last had when
    // enabled.
    for (int i = 1; i < layout.inputBuses.size(); ++i)
        layout.inputBuses.getReference(i) = enabled ? plugin.getBus(true, i)->getLastEnabledLayout()
                                                    : juce::AudioChannelSet::disabled();

    // setPlayConfigDetails would silently drop the side-chain; only setBusesLayout keeps it.
    if (!plugin.setBusesLayout(layout))
    {
        error = juce::String("The plug-in refused the layout with its side-chain ") +
                (enabled ? "enabled" : "disabled");
        return false;
    }
    return true;
}

juce::MemoryBlock getPluginState(juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock hostState;
    plugin.getStateInformation(hostState);

    // A host blob that cannot be read in any of these steps gives an empty block, not a partial
    // one.
    const auto xml =
        juce::AudioProcessor::getXmlFromBinary(hostState.getData(), (int)hostState.getSize());
    if (xml == nullptr)
        return {};
    const auto* component = xml->getChildByName("IComponent");
    if (component == nullptr)
        return {};

    juce::MemoryBlock raw;
    if (!raw.fromBase64Encoding(component->getAllSubText()))
        return {};

    // Trailer written by JUCE's VST3 wrapper after the plug-in's bytes:
    // int64 0, private data, int64 size of the private data, "JUCEPrivateData".
    static constexpr char magic[] = "JUCEPrivateData";
    // The magic string is compared without its terminating zero.
    constexpr size_t magicSize = sizeof(magic) - 1;
    constexpr size_t sizeField = sizeof(juce::int64);
    const auto* bytes = static_cast<const char*>(raw.getData());
    const size_t size = raw.getSize();

    // The trailer is cut only when the block ends in the magic and is long enough for the magic
    // and two size fields. Example: 100 bytes with a private size of 20 keep 100 - 15 - 16 - 20 =
    // 49 bytes of plug-in state. A size field larger than the remaining bytes leaves the block
    // whole.
    if (size >= magicSize + 2 * sizeField &&
        std::memcmp(bytes + size - magicSize, magic, magicSize) == 0)
    {
        const auto privateSize =
            (juce::uint64)juce::ByteOrder::littleEndianInt64(bytes + size - magicSize - sizeField);
        if (privateSize <= size - magicSize - 2 * sizeField)
            raw.setSize(size - magicSize - 2 * sizeField - (size_t)privateSize);
    }
    return raw;
}

void setPluginState(juce::AudioPluginInstance& plugin, const juce::MemoryBlock& rawState)
{
    // The raw bytes are wrapped in the same XML layout that getPluginState unwraps, so the two
    // functions round-trip the plug-in's own bytes.
    juce::XmlElement state("VST3PluginState");
    state.createNewChildElement("IComponent")->addTextElement(rawState.toBase64Encoding());

    juce::MemoryBlock hostState;
    juce::AudioProcessor::copyXmlToBinary(state, hostState);
    plugin.setStateInformation(hostState.getData(), (int)hostState.getSize());
}

namespace
{

// A state file's bytes; nullopt with `error` set when it is missing, unreadable or empty.
std::optional<juce::MemoryBlock> readStateFile(const juce::File& file, juce::String& error)
{
    // A folder and a missing path get different messages; readability and emptiness are checked
    // next.
    if (!file.existsAsFile())
    {
        error = "Cannot read state file " + file.getFullPathName() + ": " +
                (file.isDirectory() ? "it is a folder" : "no such file");
        return std::nullopt;
    }
    juce::MemoryBlock data;
    if (!file.loadFileAsData(data))
    {
        error = "Cannot read state file " + file.getFullPathName() + ": read failed";
        return std::nullopt;
    }
    if (data.isEmpty())
    {
        error = "Cannot use state file " + file.getFullPathName() + ": it is empty";
        return std::nullopt;
    }
    return data;
}

// The message names the nesting limit that statexml sets, so a refused file explains the cause.
juce::String tooDeepMessage(const juce::File& file)
{
    return "Cannot use state file " + file.getFullPathName() + ": its XML nests deeper than " +
           juce::String(statexml::maxNesting) + " levels; it is not a saved state";
}

// The XML of a state file's bytes, when they hold any: JUCE's binary XML, or XML text (as a
// preset file holds the plug-in's state), which `data` then becomes the binary XML of, as the
// plug-in itself stores it. JUCE's XML reader recurses once per element level, so text nested
// deeper than any saved state is refused before it is parsed. False with `error` set on refusal.
bool parseStateXml(juce::MemoryBlock& data, const juce::File& file,
                   std::unique_ptr<juce::XmlElement>& xml, juce::String& error)
{
    juce::String text;
    // Binary XML is turned back into text first, so the depth check sees it before juce::parseXML
    // recurses.
    const bool binary = statexml::textOfBinaryXml(data.getData(), data.getSize(), text);
    if (!binary)
    {
        // Anything that is neither binary XML nor text starting with '<' counts as the plug-in's
        // raw state: success with `xml` left null.
        if (!data.toString().trimStart().startsWithChar('<'))
            return true; // raw bytes
        text = data.toString();
    }
    if (!statexml::nestingWithin(text))
    {
        error = tooDeepMessage(file);
        return false;
    }
    xml = juce::parseXML(text);
    // For binary XML, even a failed parse returns true with `xml` null, so the bytes go on as raw
    // state.
    if (binary)
        return true;
    if (xml == nullptr)
    {
        error = "Cannot use state file " + file.getFullPathName() + ": its XML text does not parse";
        return false;
    }
    // XML text is replaced by its binary form, so later steps see the same bytes a saved binary
    // state holds.
    juce::AudioProcessor::copyXmlToBinary(*xml, data);
    return true;
}

} // namespace

bool loadStateFile(juce::AudioPluginInstance& plugin, const juce::File& file, juce::String& error)
{
    auto data = readStateFile(file, error);
    if (!data)
        return false;
    std::unique_ptr<juce::XmlElement> xml;
    if (!parseStateXml(*data, file, xml, error))
        return false;

    // A full host blob goes to JUCE's host unchanged. Anything else, whether raw bytes or XML that
    // is not a host blob, is taken as the plug-in's own bytes and wrapped by setPluginState.
    if (xml != nullptr && xml->hasTagName("VST3PluginState"))
    {
        // The plug-in's bytes inside a host blob pass the same nesting check.
        juce::MemoryBlock component;
        juce::String componentText;
        // The depth check applies only when the component decodes from base64 and is itself binary
        // XML; other component bytes pass without it.
        if (const auto* element = xml->getChildByName("IComponent"))
            if (component.fromBase64Encoding(element->getAllSubText()) &&
                statexml::textOfBinaryXml(component.getData(), component.getSize(),
                                          componentText) &&
                !statexml::nestingWithin(componentText))
            {
                error = tooDeepMessage(file);
                return false;
            }
        plugin.setStateInformation(data->getData(), (int)data->getSize());
    }
    else
        setPluginState(plugin, *data);
    return true;
}

bool isExpectedHostingAssertion(const juce::String& logMessage)
{
    return logMessage.contains("JUCE Assertion failure in juce_VST3PluginFormat.cpp:3635");
}

void pumpMessageLoop(int milliseconds)
{
    // Each slice runs the loop for between 1 and 10 ms, never past the end time, so the wait ends
    // close to the deadline.
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32)milliseconds;
    while (juce::Time::getMillisecondCounter() < end)
        message_loop::runFor((int)std::max<juce::uint32>(
            1, std::min<juce::uint32>(10, end - juce::Time::getMillisecondCounter())));
}

std::optional<int> queryPluginLatency(juce::AudioPluginInstance& plugin)
{
    // The visitor is called only for a VST3 instance, so `component` stays null for any other kind
    // of plug-in.
    struct ComponentFinder final : juce::ExtensionsVisitor
    {
        void visitVST3Client(const VST3Client& client) override
        {
            component = client.getIComponentPtr();
        }
        Steinberg::Vst::IComponent* component = nullptr;
    };

    ComponentFinder finder;
    plugin.getExtensions(finder);
    if (finder.component == nullptr)
        return std::nullopt;

    Steinberg::Vst::IAudioProcessor* processor = nullptr;
    // The audio processor interface is asked of the component itself, which gives the plug-in's
    // own latency without waiting for JUCE to hear of a change.
    if (finder.component->queryInterface(Steinberg::Vst::IAudioProcessor::iid,
                                         reinterpret_cast<void**>(&processor)) !=
            Steinberg::kResultOk ||
        processor == nullptr)
        return std::nullopt;

    const auto latency = (int)processor->getLatencySamples();
    // The reference that queryInterface added is released once the latency has been read.
    processor->release();
    return latency;
}

int settleReportedLatency(juce::AudioPluginInstance& plugin, int timeoutMilliseconds)
{
    // Without a VST3 component, the message loop runs for 50 ms and JUCE's own figure is taken as
    // it then stands.
    auto target = queryPluginLatency(plugin);
    if (!target)
    {
        pumpMessageLoop(50);
        return plugin.getLatencySamples();
    }

    // A plug-in may announce a latency it found while processing a little later, from its own
    // message thread: its report must also have held still for a while.
    constexpr juce::uint32 stillMilliseconds = 60;
    const auto now = [] { return juce::Time::getMillisecondCounter(); };
    const auto deadline = now() + (juce::uint32)timeoutMilliseconds;
    auto unchangedSince = now();
    while (now() < deadline)
    {
        message_loop::runFor(1);
        const auto current = queryPluginLatency(plugin);
        // Any change restarts the 60 ms still period. The loop ends early only when JUCE's
        // reported latency agrees with the plug-in's and has held still long enough; otherwise it
        // runs until the deadline.
        if (current != target)
        {
            target = current;
            unchangedSince = now();
        }
        else if (plugin.getLatencySamples() == *target &&
                 now() - unchangedSince >= stillMilliseconds)
            break;
    }
    return plugin.getLatencySamples();
}

PlayingTransport::PlayingTransport(double rate, double tempo) : sampleRate(rate), bpm(tempo) {}

juce::Optional<juce::AudioPlayHead::PositionInfo> PlayingTransport::getPosition() const
{
    // The position is derived from the sample count alone in 4/4 time. Example: 96000 samples at
    // 48000 Hz and 120 bpm give 2 s, ppq 4, bar 1, a last bar start at ppq 4 and a bar count of 1.
    const double seconds = (double)samplePosition / sampleRate;
    const double ppq = seconds * bpm / 60.0;
    const double bar = std::floor(ppq / 4.0);

    PositionInfo info;
    info.setIsPlaying(true);
    info.setBpm(bpm);
    info.setTimeSignature(TimeSignature{4, 4});
    info.setTimeInSamples(samplePosition);
    info.setTimeInSeconds(seconds);
    info.setPpqPosition(ppq);
    info.setPpqPositionOfLastBarStart(bar * 4.0);
    info.setBarCount((juce::int64)bar);
    return info;
}

void PlayingTransport::advance(int numSamples)
{
    // Called once after each processed block, so the next getPosition reports the start of the
    // next block.
    samplePosition += numSamples;
}

namespace
{

// The block sizes a render takes in turn; empty with `error` set when they or the rate are
// unusable.
std::vector<int> renderBlockSizes(const RenderSettings& settings, juce::String& error)
{
    // An empty list falls back to the single blockSize setting.
    std::vector<int> blockSizes = settings.blockSizes;
    if (blockSizes.empty())
        blockSizes.push_back(settings.blockSize);
    // The negated comparison also rejects a NaN sample rate.
    if (*std::min_element(blockSizes.begin(), blockSizes.end()) < 1 || !(settings.sampleRate > 0.0))
    {
        error = "Cannot render with block size " + juce::String(settings.blockSize) + " at " +
                juce::String(settings.sampleRate) + " Hz";
        return {};
    }
    return blockSizes;
}

struct RenderBuses
{
    int mainIn = 0;
    int mainOut = 0;
    int sidechainChannels = 0;
};

// Switches the side-chain on or off as the render needs it and checks that the files fit the
// buses. Returns nullopt with `error` set otherwise.
std::optional<RenderBuses> prepareRenderBuses(juce::AudioPluginInstance& plugin,
                                              const juce::AudioBuffer<float>& input,
                                              const juce::AudioBuffer<float>* sidechain,
                                              juce::String& error)
{
    // With no side-chain file, a plug-in that refuses to disable its side-chain is tried with it
    // enabled, and the earlier error is cleared when that works.
    if (!setSidechainEnabled(plugin, sidechain != nullptr, error))
    {
        // A plug-in that insists on its side-chain gets silence there instead.
        if (sidechain != nullptr || !setSidechainEnabled(plugin, true, error))
            return std::nullopt;
        error.clear();
    }

    RenderBuses buses;
    buses.mainIn = plugin.getChannelCountOfBus(true, 0);
    buses.mainOut = plugin.getChannelCountOfBus(false, 0);
    // An output-less plug-in is refused because the render's result is the main output bus.
    if (buses.mainOut == 0)
    {
        error = "The plug-in has no main output";
        return std::nullopt;
    }
    // A plug-in without a main input skips this check, and its input file is never read.
    if (buses.mainIn > 0 && !channelCountFits(input.getNumChannels(), buses.mainIn))
    {
        error = "The input has " + juce::String(input.getNumChannels()) +
                " channels; the plug-in's input takes 1 or " + juce::String(buses.mainIn);
        return std::nullopt;
    }
    // A plug-in with one input bus gets zero side-chain channels, so processBlock never fills bus
    // 1.
    buses.sidechainChannels =
        plugin.getBusCount(true) > 1 ? plugin.getChannelCountOfBus(true, 1) : 0;
    if (sidechain != nullptr &&
        !channelCountFits(sidechain->getNumChannels(), buses.sidechainChannels))
    {
        error = "The side-chain has " + juce::String(sidechain->getNumChannels()) +
                " channels; the plug-in's side-chain takes 1 or " +
                juce::String(buses.sidechainChannels);
        return std::nullopt;
    }
    return buses;
}

// The stream a render plays through a prepared plug-in: the input followed by silence, cut into
// the settings' block sizes, with the main output kept at the same positions.
class BlockStream
{
  public:
    // The block buffer is allocated once at the largest block size and the widest channel count.
    // The output starts as long as the input and grows only through extendTo.
    BlockStream(juce::AudioPluginInstance& pluginToUse, const juce::AudioBuffer<float>& inputToUse,
                const juce::AudioBuffer<float>* sidechainToUse, const RenderSettings& settingsToUse,
                std::vector<int> blockSizesToUse, const RenderBuses& busesToUse,
                PlayingTransport& transportToUse)
        : plugin(pluginToUse), input(inputToUse), sidechain(sidechainToUse),
          settings(settingsToUse), blockSizes(std::move(blockSizesToUse)), buses(busesToUse),
          transport(transportToUse), blockChannels(std::max(plugin.getTotalNumInputChannels(),
                                                            plugin.getTotalNumOutputChannels())),
          block(blockChannels, *std::max_element(blockSizes.begin(), blockSizes.end())),
          rendered(buses.mainOut, input.getNumSamples())
    {
        rendered.clear();
    }

    // [audio] Processes stream samples [from, to).
    void processRange(juce::int64 from, juce::int64 to)
    {
        // blockIndex carries over between calls, so the block sizes keep cycling across the whole
        // stream. Example: with sizes {64, 100}, the range 0 to 150 takes 64 and then a cut 86,
        // and the next call starts again with 64. The final block of a range is cut to fit.
        for (juce::int64 pos = from; pos < to; ++blockIndex)
        {
            const int n = (int)std::min<juce::int64>(
                blockSizes[(size_t)blockIndex % blockSizes.size()], to - pos);
            processBlock(pos, n);
            pos += n;
        }
    }

    // Room for the stream's samples up to `total`: the tail after the input.
    void extendTo(int total) { rendered.setSize(buses.mainOut, total, true, true); }

    // render moves this buffer out when no latency compensation is asked for.
    juce::AudioBuffer<float>& output() { return rendered; }

  private:
    void processBlock(juce::int64 pos, int n)
    {
        // The view uses the block's memory with only `n` samples, so each block is processed at
        // its real size without allocating.
        juce::AudioBuffer<float> view(block.getArrayOfWritePointers(), blockChannels, n);
        view.clear();
        if (buses.mainIn > 0)
            fillBus(view, plugin, 0, &input, pos, n);
        // The side-chain is filled only while bus 1 is enabled. A null side-chain source leaves
        // the bus cleared, which is the silence prepareRenderBuses promised.
        if (buses.sidechainChannels > 0 && plugin.getBus(true, 1)->isEnabled())
            fillBus(view, plugin, 1, sidechain, pos, n);

        midi.clear();
        // Both callbacks run on the processing thread with the block's index and size, right
        // around the plug-in's own processing.
        if (settings.beforeBlock)
            settings.beforeBlock(blockIndex, n);
        plugin.processBlock(view, midi);
        if (settings.afterBlock)
            settings.afterBlock(blockIndex, n);
        transport.advance(n);

        // Output is read through the plug-in's channel mapping for the main output bus and written
        // at the stream position, so `rendered` holds position `pos` at index `pos`.
        for (int ch = 0; ch < buses.mainOut; ++ch)
            rendered.copyFrom(ch, (int)pos, view,
                              plugin.getChannelIndexInProcessBlockBuffer(false, 0, ch), 0, n);
    }

    juce::AudioPluginInstance& plugin;
    const juce::AudioBuffer<float>& input;
    const juce::AudioBuffer<float>* sidechain;
    const RenderSettings& settings;
    const std::vector<int> blockSizes;
    const RenderBuses buses;
    PlayingTransport& transport;
    const int blockChannels;
    juce::AudioBuffer<float> block;
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> rendered;
    int blockIndex = 0;
};

// The stream's output from sample `latency` on, as long as the input.
juce::AudioBuffer<float> withoutLatency(const juce::AudioBuffer<float>& rendered, int latency,
                                        int inputLength)
{
    // The copy starts `latency` samples in, so the delayed output lines up with the input. The
    // stream has been extended to input length plus latency, so the read stays within it.
    juce::AudioBuffer<float> output(rendered.getNumChannels(), inputLength);
    for (int ch = 0; ch < rendered.getNumChannels(); ++ch)
        output.copyFrom(ch, 0, rendered, ch, latency, inputLength);
    return output;
}

} // namespace

RenderResult render(juce::AudioPluginInstance& plugin, const juce::AudioBuffer<float>& input,
                    const juce::AudioBuffer<float>* sidechain, const RenderSettings& settings)
{
    RenderResult result;
    const juce::int64 inputLength = input.getNumSamples();
    // An empty input would give an empty output and leave the plug-in untouched, so it is refused
    // first.
    if (inputLength == 0)
    {
        result.error = "Nothing to render: the input has no samples";
        return result;
    }
    auto blockSizes = renderBlockSizes(settings, result.error);
    if (blockSizes.empty())
        return result;
    const int maxBlockSize = *std::max_element(blockSizes.begin(), blockSizes.end());
    const int firstBlockSize = blockSizes.front();

    // The plug-in is unprepared before its buses change, and it is prepared again at the render's
    // rate and largest block size.
    plugin.releaseResources();
    const auto buses = prepareRenderBuses(plugin, input, sidechain, result.error);
    if (!buses)
        return result;

    // A fresh transport starts at sample zero for each render and is installed before preparing,
    // so the plug-in can read the playhead from its first block.
    PlayingTransport transport(settings.sampleRate);
    plugin.setPlayHead(&transport);
    plugin.prepareToPlay(settings.sampleRate, maxBlockSize);
    BlockStream stream(plugin, input, sidechain, settings, std::move(blockSizes), *buses,
                       transport);

    const juce::int64 firstBlockEnd = std::min<juce::int64>(firstBlockSize, inputLength);

    // The parameter settings go in on the audio thread with the first block, as automation
    // does, and the message loop is held until that block is done. Otherwise JUCE's timer could
    // first hand them to the controller on the message thread, and a plug-in that leaves
    // message-thread changes to its editor would drop them with nothing left for the audio
    // thread to apply.
    runOnAudioThread(
        [&]
        {
            for (const auto& setting : settings.parameters)
                setting.parameter->setValue(setting.normalised);
            stream.processRange(0, firstBlockEnd);
        },
        false);

    // The rest of the input is processed while the message loop runs, so messages the plug-in
    // posts, such as a latency change, are handled.
    runOnAudioThread([&] { stream.processRange(firstBlockEnd, inputLength); }, true);
    // The latency is read after the whole input has been played, so a latency found while
    // processing is included.
    result.latencySamples = settleReportedLatency(plugin);

    const juce::int64 total = inputLength + result.latencySamples;
    // The tail would not fit in an int-indexed buffer, so the render stops and still unprepares
    // the plug-in and removes the playhead.
    if (total > std::numeric_limits<int>::max())
    {
        result.error = "The render is too long for one buffer";
        plugin.releaseResources();
        plugin.setPlayHead(nullptr);
        return result;
    }
    stream.extendTo((int)total);
    // The tail is as long as the latency, so the delayed end of the input also reaches the output.
    runOnAudioThread([&] { stream.processRange(inputLength, total); }, true);

    plugin.releaseResources();
    plugin.setPlayHead(nullptr);

    // With compensation, the output is exactly as long as the input; without it, it includes the
    // extra latency samples.
    if (settings.compensateLatency)
        result.output = withoutLatency(stream.output(), result.latencySamples, (int)inputLength);
    else
        result.output = std::move(stream.output());
    return result;
}

std::optional<AudioFile> readAudioFile(const juce::File& file, juce::String& error)
{
    if (!file.existsAsFile())
    {
        error = "Cannot read " + file.getFullPathName() + ": " +
                (file.isDirectory() ? "it is a folder" : "no such file");
        return std::nullopt;
    }

    // Only JUCE's basic formats are registered, and their names are listed in the error when a
    // file is not recognised.
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(file));
    if (reader == nullptr)
    {
        juce::StringArray names;
        for (int i = 0; i < formats.getNumKnownFormats(); ++i)
            names.add(formats.getKnownFormat(i)->getFormatName());
        error = "Cannot read " + file.getFullPathName() +
                ": not an audio file in a format read here (" + names.joinIntoString(", ") + ")";
        return std::nullopt;
    }

    // The negated rate test also refuses a NaN sample rate.
    if (reader->numChannels == 0 || reader->lengthInSamples <= 0 || !(reader->sampleRate > 0.0))
    {
        error = "Cannot use " + file.getFullPathName() + ": it holds no audio samples";
        return std::nullopt;
    }
    // Renders keep the whole file, its tail and a block in one buffer of int-indexed samples.
    if (reader->lengthInSamples > std::numeric_limits<int>::max() / 2)
    {
        error = "Cannot use " + file.getFullPathName() + ": it is too long to render in one go";
        return std::nullopt;
    }

    AudioFile result;
    result.sampleRate = reader->sampleRate;
    result.audio.setSize((int)reader->numChannels, (int)reader->lengthInSamples);
    // The buffer has the file's own channel count, so every channel is read into its own buffer
    // channel.
    if (!reader->read(&result.audio, 0, (int)reader->lengthInSamples, 0, true, true))
    {
        error = "Cannot read " + file.getFullPathName() + ": the audio data is damaged";
        return std::nullopt;
    }
    return result;
}

bool writeWavFile(const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate,
                  int bitsPerSample, juce::String& error)
{
    const auto what = "Cannot write " + file.getFullPathName() + ": ";
    if (bitsPerSample != 24 && bitsPerSample != 32)
    {
        error = what + "WAV output is 24-bit or 32-bit float, not " + juce::String(bitsPerSample);
        return false;
    }
    if (file.isDirectory())
    {
        error = what + "it is a folder";
        return false;
    }
    if (!file.getParentDirectory().isDirectory())
    {
        error =
            what + "the folder " + file.getParentDirectory().getFullPathName() + " does not exist";
        return false;
    }

    // The WAV is written to a temporary file beside the target, so a failed write leaves any
    // existing file untouched; JUCE deletes the temporary when it goes out of scope.
    juce::TemporaryFile temporary(file);
    {
        auto stream = temporary.getFile().createOutputStream();
        if (stream == nullptr)
        {
            error = what + "cannot create a file in " + file.getParentDirectory().getFullPathName();
            return false;
        }

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(
            stream.get(), sampleRate, (unsigned int)audio.getNumChannels(), bitsPerSample, {}, 0));
        if (writer == nullptr)
        {
            error = what + "WAV cannot hold " + juce::String(audio.getNumChannels()) +
                    " channels at " + juce::String(sampleRate) + " Hz";
            return false;
        }
        // After release, the writer alone deletes the stream; releasing before the writer exists
        // would leak the stream if no writer were created.
        stream.release(); // the writer owns it now

        // The inner scope ends before the target is replaced, so the writer and its stream are
        // destroyed first and the file is complete.
        if (!writer->writeFromAudioSampleBuffer(audio, 0, audio.getNumSamples()))
        {
            error = what + "writing the samples failed (disk full?)";
            return false;
        }
    }

    if (!temporary.overwriteTargetFileWithTemporary())
    {
        error = what + "cannot replace it (is it write-protected?)";
        return false;
    }
    return true;
}

PluginSummary describePlugin(juce::AudioPluginInstance& plugin, double sampleRate, int blockSize)
{
    PluginSummary summary;
    // Name, vendor and version come from the plug-in's description, and buses and parameters from
    // the instance as it now is.
    const auto description = plugin.getPluginDescription();
    summary.name = description.name;
    summary.vendor = description.manufacturerName;
    summary.version = description.version;
    summary.buses = describeBuses(plugin);
    summary.parameters = describeParameters(plugin);
    if (auto* bypass = plugin.getBypassParameter())
    {
        summary.hasBypassParameter = true;
        summary.bypassParameterName = bypass->getName(128);
    }

    PlayingTransport transport(sampleRate);
    plugin.setPlayHead(&transport);
    plugin.prepareToPlay(sampleRate, blockSize);
    // Latency is read twice: once right after preparing and once after one block of silence on the
    // processing thread, so a change found while processing shows as a difference.
    summary.latencyAfterPrepare = settleReportedLatency(plugin);

    juce::AudioBuffer<float> block(
        std::max(plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels()), blockSize);
    block.clear();
    juce::MidiBuffer midi;
    // The block has the widest channel count and was cleared, so the plug-in processes silence on
    // every channel.
    runOnAudioThread([&] { plugin.processBlock(block, midi); }, true);
    summary.latencyAfterFirstBlock = settleReportedLatency(plugin);

    // The plug-in is left unprepared and without a playhead, as render leaves it.
    plugin.releaseResources();
    plugin.setPlayHead(nullptr);
    return summary;
}

} // namespace kestrun::host
