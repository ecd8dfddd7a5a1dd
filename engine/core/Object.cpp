#include "engine/core/Object.h"

Object::Object()
    : alive (std::make_shared<std::atomic<bool>> (true))
{
}

Object::~Object()
{
    alive->store (false, std::memory_order_release);
    destroyed.fire (this);
    // The signal's owned objects go first, then its connections; then our own connections.
    destroyed.reset();
    disconnectAllSignals();
}
