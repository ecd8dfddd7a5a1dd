#pragma once

#include "ui/toolkit/ModalSlot.h"
#include "ui/toolkit/OverlayHost.h"

namespace vantor::test
{

// The smallest host of modal overlays: a component with a content child and a modal slot, as
// the editor has them.
class TestOverlayHost final : public juce::Component, public OverlayHost
{
public:
    TestOverlayHost (int width = 752, int height = 450)
    {
        addAndMakeVisible (content);
        setSize (width, height);
    }

    ~TestOverlayHost() override { slot.dismiss (true); }

    void resized() override { content.setBounds (getLocalBounds()); }

    juce::Component& getHostComponent() override { return *this; }
    juce::Component& getOverlayContent() override { return content; }
    void showModalDialog (std::unique_ptr<OverlayModalDialog> dialog) override { slot.show (std::move (dialog), *this); }
    void dismissModalDialog (bool skipCallback) override { slot.dismiss (skipCallback); }
    OverlayModalDialog* getModalDialog() override { return slot.get(); }
    void removeModalDialog (OverlayModalDialog& dialog) override { slot.remove (dialog); }

    juce::Component content;
    ModalSlot slot;
};

} // namespace vantor::test
