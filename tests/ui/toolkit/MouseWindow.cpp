// Only this file sees the X11 declarations.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "ToolkitFixtures.h"

namespace vantor::test
{

void tolerateXErrors()
{
    // A program outside a JUCE application gets Xlib's default handler, which exits on the
    // first error; without a window manager JUCE sets window hints whose atoms do not exist.
    static const bool installed = []
    {
        // The window system loads the X symbols first.
        juce::XWindowSystem::getInstance();
        juce::X11Symbols::getInstance()->xSetErrorHandler ([] (::Display*, XErrorEvent*) { return 0; });
        return true;
    }();
    juce::ignoreUnused (installed);
}

} // namespace vantor::test
