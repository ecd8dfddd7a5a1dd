#pragma once

#include "platform/messagebox/ExtendedMessageBoxOptions.h"
#include "platform/seams/ScopedServiceOverride.h"

// Asks native questions, behind a seam that tests replace with a scripted one. Message thread.
class MessageBoxService
{
public:
    virtual ~MessageBoxService() = default;

    // Returns at once; the answer arrives later on the message thread, exactly once.
    virtual void show (const ExtendedMessageBoxOptions& options, MessageBoxAnswer answer) = 0;

    // The override a test installed, else the native question box.
    static MessageBoxService& current();

    using ScopedOverride = ScopedServiceOverride<MessageBoxService>;
};
