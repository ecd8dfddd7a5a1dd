#pragma once

#include <algorithm>
#include <functional>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "platform/appearance/DesktopAppearance.h"

namespace vantor::test
{

// A desktop whose dark mode a test sets and whose listeners it can notify.
class FakeDesktopAppearance final : public DesktopAppearance
{
public:
    explicit FakeDesktopAppearance (bool darkMode = false) : dark (darkMode) {}

    bool isDarkModeActive() override { return dark; }

    void addDarkModeListener (juce::DarkModeSettingListener& l) override
    {
        ++adds;
        if (std::find (listeners.begin(), listeners.end(), &l) == listeners.end())
            listeners.push_back (&l);
    }

    void removeDarkModeListener (juce::DarkModeSettingListener& l) override
    {
        ++removes;
        listeners.erase (std::remove (listeners.begin(), listeners.end(), &l), listeners.end());
    }

    // Switches the setting and tells every listener, as the desktop does.
    void switchTo (bool darkMode)
    {
        dark = darkMode;
        for (auto* l : std::vector<juce::DarkModeSettingListener*> (listeners))
            l->darkModeSettingChanged();
    }

    bool dark;
    int adds = 0, removes = 0;
    std::vector<juce::DarkModeSettingListener*> listeners;
};

// Installs a fake desktop for a test's lifetime.
struct ScopedFakeDesktop
{
    explicit ScopedFakeDesktop (bool dark = false) : desktop (dark) {}
    FakeDesktopAppearance desktop;
    DesktopAppearance::ScopedOverride scope { desktop };
};

// Keeps X errors from ending the test process (no window manager runs under Xvfb).
void tolerateXErrors();

// A top-level window on the (virtual) screen that drives real mouse events through its peer,
// so components see the framework's own mouse handling.
class MouseWindow
{
public:
    explicit MouseWindow (int width = 300, int height = 200)
    {
        tolerateXErrors();
        window.setSize (width, height);
        window.setOpaque (true);
        window.addToDesktop (0);
        window.setVisible (true);
    }

    ~MouseWindow() { window.removeFromDesktop(); }

    juce::Component& content() { return window; }

    void add (juce::Component& c, juce::Rectangle<int> bounds)
    {
        c.setBounds (bounds);
        window.addAndMakeVisible (c);
    }

    void move (juce::Point<int> p) { send (p, {}, 10); }
    // Presses lie far apart in time, so two never make a double click.
    void down (juce::Point<int> p, juce::ModifierKeys mods = {}) { send (p, mods.withFlags (juce::ModifierKeys::leftButtonModifier), 1000); }
    void drag (juce::Point<int> p) { send (p, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 10); }
    void up (juce::Point<int> p) { send (p, {}, 10); }

    // A press and release at one point, after a move there.
    void click (juce::Point<int> p)
    {
        move (p);
        down (p);
        up (p);
    }

private:
    struct Window final : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::grey); }
    };

    void send (juce::Point<int> p, juce::ModifierKeys mods, int millisecondsLater)
    {
        time += millisecondsLater;
        // The framework asks the real pointer whether the mouse is over a component.
        juce::Desktop::setMousePosition (window.localPointToGlobal (p));
        if (auto* peer = window.getPeer())
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, p.toFloat(), mods,
                                    juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time);
    }

    Window window;
    juce::int64 time = juce::Time::currentTimeMillis();
};

// The first component of the type in the tree, the root included, depth first, that `accept`
// takes (any, without it).
template <typename T>
T* findInTree (juce::Component& root, const std::function<bool (T&)>& accept = {})
{
    if (auto* found = dynamic_cast<T*> (&root); found != nullptr && (! accept || accept (*found)))
        return found;
    for (auto* child : root.getChildren())
        if (auto* found = findInTree<T> (*child, accept))
            return found;
    return nullptr;
}

// Whether a label in the tree shows exactly the text.
inline bool showsText (juce::Component& root, const juce::String& text)
{
    return findInTree<juce::Label> (root, [&] (juce::Label& label) { return label.getText() == text; }) != nullptr;
}

} // namespace vantor::test
