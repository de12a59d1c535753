#pragma once
// Preset files: a whole program tree as XML text in a "*.pgm" file under
// <Documents>/Kestrun/Presets. The operations are PGM_MANAGER members (core/pgm_manager.h);
// this header holds the file-level helpers they share.

#include <juce_data_structures/juce_data_structures.h>

namespace presets
{
inline constexpr const char* extension = ".pgm";
inline constexpr const char* wildcard = "*.pgm";
// A program with twelve filled slots is a few megabytes; anything far larger is not ours.
inline constexpr juce::int64 maxFileBytes = 32 * 1024 * 1024;
// <Documents>/Kestrun/Presets, without creating anything.
juce::File defaultRoot();

// Reads and parses a preset file into a program tree. Fails, naming the file and the reason,
// when it is missing, empty, too large, unreadable, not XML, or not a Kestrun program. [message]
juce::Result readProgramTree(const juce::File& file, juce::ValueTree& tree);

// Writes the text beside the target first and then swaps it in, so a failure never leaves a
// half-written or emptied preset behind. [message]
juce::Result writeTextSafely(const juce::File& target, const juce::String& text);

// Names without extension of the "*.pgm" files, and the whole names of the sub-folders, of a
// folder, each sorted (case-insensitively, exact case breaking ties).
juce::StringArray listPresetNames(const juce::File& folder);
juce::StringArray listFolderNames(const juce::File& folder);
} // namespace presets
