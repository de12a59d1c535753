#pragma once

// The process's CPU while a hosted plug-in plays in real time, its editor open or closed: an
// audio thread feeds noise through the plug-in at the pace of real time with a playing
// transport, while the message loop runs as a host's does. [message]

#include "snapshot.h"

namespace kestrun::host
{

struct LivePlaySettings
{
    bool editorOpen = true;
    // For the open editor: the size a host asks for, and a click before measuring (e.g. a tab).
    std::optional<juce::Rectangle<int>> size;
    std::optional<SnapshotSettings::CLICK> click;
    double warmUpSeconds = 2.0, seconds = 10.0;
};

struct LivePlayFigures
{
    juce::String error;
    double cpuSeconds = 0.0, wallSeconds = 0.0, audioSeconds = 0.0;
    juce::Rectangle<int> editorBounds;
};

LivePlayFigures playLive(juce::AudioPluginInstance& plugin, const LivePlaySettings& settings);

} // namespace kestrun::host
