#pragma once

#include <type_traits>

#include "engine/core/Object.h"

// A pointer to an Object that reads null once the object has started to die. Creating, copying
// and testing one is safe on any thread (host threads make them too); dereference it only on the
// thread that owns the object's lifetime.
template <typename T>
class TrackedPointer
{
public:
    TrackedPointer() = default;

    TrackedPointer (T* object)
    {
        static_assert (std::is_base_of_v<Object, T>, "TrackedPointer tracks Objects");
        if (object != nullptr)
        {
            target = object;
            token = static_cast<const Object*> (object)->getLivenessToken();
        }
    }

    TrackedPointer (const TrackedPointer&) = default;
    TrackedPointer& operator= (const TrackedPointer&) = default;

    T* get() const noexcept
    {
        return (token != nullptr && token->load (std::memory_order_acquire)) ? target : nullptr;
    }

    void clear() noexcept
    {
        target = nullptr;
        token.reset();
    }

    T* operator->() const noexcept { return get(); }
    T& operator*() const noexcept { return *get(); }
    explicit operator bool() const noexcept { return get() != nullptr; }
    bool operator== (const T* other) const noexcept { return get() == other; }

private:
    T* target = nullptr;
    Object::LivenessToken token;
};
