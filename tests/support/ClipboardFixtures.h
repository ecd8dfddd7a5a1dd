#pragma once

#include <juce_core/juce_core.h>

namespace vantor::test
{

// A copied-pad document holding one sound with the given name.
inline juce::String makeFragmentText (const juce::String& name = "Kick")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<vantor version=\"5\" minorVersion=\"1\" creator=\"Vantor 2.1.1\">\r\n"
           "  <fragment instanceId=\"00\">\r\n    <sounds><sound slot=\"3\" name=\""
           + name + "\"/></sounds>\r\n  </fragment>\r\n</vantor>\r\n";
}

// The text's UTF-8 bytes with the terminating zero a clipboard payload carries.
inline juce::MemoryBlock withZero (const juce::String& text)
{
    juce::MemoryBlock block (text.toRawUTF8(), text.getNumBytesAsUTF8());
    block.append ("", 1);
    return block;
}

} // namespace vantor::test
