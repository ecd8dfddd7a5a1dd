#pragma once

#include "engine/channels/MessageChannelConsumer.h"
#include "engine/core/Object.h"
#include "engine/core/Timer.h"

// Drains the message-thread channels of one processor every 16 ms.
class UIThreadMessageChannelConsumer : public Object, public MessageChannelConsumer
{
public:
    static constexpr int intervalMs = 16;

    // Construct on the message thread.
    UIThreadMessageChannelConsumer();
    ~UIThreadMessageChannelConsumer() override;

    juce::String getTypeName() const override { return "UIThreadMessageChannelConsumer"; }

private:
    Timer timer;
};
