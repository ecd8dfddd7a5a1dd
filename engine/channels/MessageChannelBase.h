#pragma once

// A queue of deferred calls drained by one thread.
class MessageChannelBase
{
public:
    virtual void dispatch() = 0;
    virtual ~MessageChannelBase() = default;
};
