#pragma once

#include "engine/AudioProcessor.h"
#include "fuzz/FuzzSupport.h"

namespace vantor::fuzz
{
// One processor for the whole run, made on the message thread, without the default kit or the update check.
inline AudioProcessor& sharedProcessor()
{
    Environment::get();
    static AudioProcessor processor (false, false);
    return processor;
}

// What the inputs posted runs now and then, so messages never pile up over a long run.
inline void dispatchPostedMessages()
{
    static int count = 0;
    if (++count % 64 == 0)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
}
} // namespace vantor::fuzz
