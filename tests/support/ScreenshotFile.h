#pragma once

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

namespace vantor::test
{

// Writes a view's picture into the build folder, where the screenshots are looked at.
inline void writePng (const juce::Image& image, const juce::String& name)
{
    const auto file = juce::File (VANTOR_BUILD_DIR).getChildFile (name);
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
}

} // namespace vantor::test
