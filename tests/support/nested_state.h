#pragma once
// A stored state nested far past what a stack can recurse through: what a damaged or hostile
// host session may hand the plug-in.

#include <juce_core/juce_core.h>
#include <string>

// JUCE's binary XML wrapper (magic number, text length, text, zero byte) around a program nested
// 200,000 levels deep.
inline juce::MemoryBlock deeplyNestedProgramBlob()
{
    std::string text("<pgm_node>");
    for (int i = 0; i < 200000; ++i)
        text += "<main>";
    juce::MemoryBlock blob;
    {
        juce::MemoryOutputStream out(blob, false);
        out.writeInt(0x21324356);
        out.writeInt((int)text.size());
        out.write(text.data(), text.size());
        out.writeByte(0);
    }
    return blob;
}
