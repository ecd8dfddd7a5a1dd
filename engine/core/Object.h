#pragma once

#include <atomic>
#include <memory>

#include <juce_core/juce_core.h>

#include "platform/signals/Signal.h"

// Common base of the program's classes: a signal receiver whose connections end when it dies,
// which announces its own destruction and names its class.
class Object : public Nano::Observer
{
public:
    using LivenessToken = std::shared_ptr<const std::atomic<bool>>;

    Object();
    ~Object() override;

    // The class's own name, exactly as spelled in the code; used to recognise objects by class.
    virtual juce::String getTypeName() const = 0;

    // Shared flag that turns false as the object starts dying; safe to copy and test on any thread.
    LivenessToken getLivenessToken() const { return alive; }

    // Emitted first in the destructor, with this object's address; the derived parts are gone.
    Nano::Signal<void (Object*)> destroyed;

private:
    std::shared_ptr<std::atomic<bool>> alive;
};
