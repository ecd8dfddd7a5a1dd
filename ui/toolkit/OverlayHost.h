#pragma once

#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

class OverlayModalDialog;

// What a modal overlay needs of the view that shows it (the editor): the content it covers and
// the modal slot that holds at most one overlay. The host is a component; overlays find it by
// walking up from themselves.
class OverlayHost
{
public:
    virtual ~OverlayHost() = default;

    // The host itself, whose size the overlay follows.
    virtual juce::Component& getHostComponent() = 0;
    // The component the overlay covers, possibly scaled inside the host.
    virtual juce::Component& getOverlayContent() = 0;

    // Puts the dialog into the modal slot, dismissing (with its callback) whatever it holds.
    virtual void showModalDialog (std::unique_ptr<OverlayModalDialog> dialog) = 0;
    // Closes the slot's dialog, running its dismiss callback unless told not to.
    virtual void dismissModalDialog (bool skipCallback) = 0;
    // The dialog in the slot, or null.
    virtual OverlayModalDialog* getModalDialog() = 0;
    // Takes the dialog out of the slot without its callback, only while it is the one there.
    virtual void removeModalDialog (OverlayModalDialog& dialog) = 0;

    // The nearest host among a component's ancestors (the component itself included).
    static OverlayHost* findFor (juce::Component* component)
    {
        for (auto* c = component; c != nullptr; c = c->getParentComponent())
            if (auto* host = dynamic_cast<OverlayHost*> (c))
                return host;
        return nullptr;
    }
};
