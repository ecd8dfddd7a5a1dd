#pragma once

#include <memory>

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include "engine/core/Object.h"
#include "samples/AnalysisRange.h"

// Common shape of the analysis jobs: runs on the analysis pool, keeps its own result and
// reports on the message thread, where the owning analyzer takes the result.
template <typename Derived>
class AnalysisJob : public juce::ThreadPoolJob,
                    public juce::AsyncUpdater,
                    public Object,
                    public std::enable_shared_from_this<Derived>
{
public:
    static constexpr int blockSize = 256;

    AnalysisJob (const juce::String& name, AnalysisRange rangeToRead, double rate)
        : juce::ThreadPoolJob (name), range (rangeToRead.clipped()), sampleRate (rate)
    {
    }

    ~AnalysisJob() override { cancelPendingUpdate(); }

    juce::String getTypeName() const override { return getJobName(); }

    void handleAsyncUpdate() override
    {
        auto self = std::static_pointer_cast<Derived> (this->shared_from_this());
        finished.fire (self);
    }

    Nano::Signal<void (std::shared_ptr<Derived>)> finished;

    const AnalysisRange range;
    const double sampleRate;
};
