#pragma once

// How many processor cores the system has online, at least 1. The framework's count parses the
// system's processor description on first use, which takes a building processor a millisecond.
class ProcessorCores
{
public:
    static int count() noexcept;
};
