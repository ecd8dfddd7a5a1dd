#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/toolkit/LookAndFeel.h"

#include "../toolkit/ToolkitFixtures.h"
#include "support/TestEnvironment.h"
#include "support/WavFixtures.h"

namespace vantor::test
{

// The program's look-and-feel as the default one, as the editor sets it.
struct ScopedBrowserLook
{
    ScopedBrowserLook() { juce::LookAndFeel::setDefaultLookAndFeel (&lf); }
    ~ScopedBrowserLook() { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }
    ScopedFakeDesktop desktop { true };
    LookAndFeel lf;
};

// A folder tree made of the given relative paths: names ending in "/" are folders, ".wav"
// files get a short sound, anything else a line of text.
inline void makeTree (const juce::File& root, std::initializer_list<const char*> paths)
{
    for (const juce::String path : paths)
    {
        const auto file = root.getChildFile (path);
        if (path.endsWith ("/"))
            file.createDirectory();
        else if (path.endsWithIgnoreCase (".wav"))
        {
            file.getParentDirectory().createDirectory();
            WavFixtures::write (file, WavFixtures::sine (1, 480, 440.0, 48000.0));
        }
        else
        {
            file.getParentDirectory().createDirectory();
            file.replaceWithText ("text");
        }
    }
}

// A mouse event on a list box at a point inside one of its rows.
inline juce::MouseEvent rowClick (juce::ListBox& box, int row, juce::Point<int> inRow)
{
    const auto viewY = box.getViewport()->getViewPositionY();
    const auto at = juce::Point<float> ((float) inRow.x, (float) (row * box.getRowHeight() - viewY + inRow.y));
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             &box, &box, now, at, now, 1, false);
}

// Writes a PNG into the build folder for a person to look at.
inline void writeScreenshot (const juce::Image& image, const juce::String& name)
{
    const auto file = juce::File (VANTOR_BUILD_DIR).getChildFile (name);
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (out.openedOk())
        juce::PNGImageFormat().writeImageToStream (image, out);
}

} // namespace vantor::test
