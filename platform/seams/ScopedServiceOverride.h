#pragma once

// The test seam of a platform service: while one lives, Service::current() answers with the
// installed object instead of the real one. Overrides nest. Message thread.
template <typename Service>
class ScopedServiceOverride
{
public:
    explicit ScopedServiceOverride (Service& replacement) : previous (installed())
    {
        installed() = &replacement;
    }

    ~ScopedServiceOverride() { installed() = previous; }

    ScopedServiceOverride (const ScopedServiceOverride&) = delete;
    ScopedServiceOverride& operator= (const ScopedServiceOverride&) = delete;

    // The installed replacement, else the real service.
    static Service& currentOr (Service& real) { return installed() != nullptr ? *installed() : real; }

private:
    static Service*& installed()
    {
        static Service* service = nullptr;
        return service;
    }

    Service* previous;
};
