#pragma once

#include <cmath>
#include <memory>
#include <set>

#include <juce_core/juce_core.h>

#include "engine/core/Object.h"

// Base of a sound's analyzers: emits finished on the message thread once a result is stored.
class SampleAnalyzer : public Object
{
public:
    juce::String getTypeName() const override { return "SampleAnalyzer"; }

    bool isFinished() const noexcept { return hasResult; }

    Nano::Signal<void()> finished;

    // A make-up gain that stays finite: 1 when either level is zero or not a normal number.
    static float safeRatio (double numerator, double denominator)
    {
        if (! std::isnormal (numerator) || ! std::isnormal (denominator))
            return 1.0f;
        const auto ratio = (float) (numerator / denominator);
        return std::isfinite (ratio) ? ratio : 1.0f;
    }

protected:
    explicit SampleAnalyzer (juce::ThreadPool* analysisPool) : pool (analysisPool) {}

    void markFinished()
    {
        hasResult = true;
        finished.fire();
    }

    // Adds a job whose finished signal calls back on the message thread.
    template <typename Job>
    void startJob (const std::shared_ptr<Job>& job)
    {
        if (pool != nullptr)
            pool->addJob (job.get(), false);
    }

    // Stops a running job, waiting as long as it takes (jobs test for it every block).
    template <typename Job>
    void stopJob (const std::shared_ptr<Job>& job)
    {
        if (pool != nullptr && job != nullptr)
            pool->removeJob (job.get(), true, -1);
        if (job != nullptr)
            job->cancelPendingUpdate();
    }

    // A job that has delivered leaves the pool once its run has returned.
    template <typename Job>
    void retireJob (const std::shared_ptr<Job>& job)
    {
        if (pool != nullptr && job != nullptr)
            pool->removeJob (job.get(), false, -1);
    }

    juce::ThreadPool* pool;

private:
    bool hasResult = false;
};
