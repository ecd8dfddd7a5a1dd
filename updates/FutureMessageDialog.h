#pragma once

#include <memory>

#include "updates/UpdateMessageViewer.h"

// A viewer that waits for its page test. Releasing the handle stops the test, and then no viewer
// is shown.
class UpdateMessageViewer::FutureMessageDialog : public Object
{
public:
    FutureMessageDialog() = default;
    ~FutureMessageDialog() override;

    juce::String getTypeName() const override { return "FutureMessageDialog"; }

    // Keeps the test until it has reported.
    void setTestLoad (std::shared_ptr<TestLoad> test);
    bool isPending() const noexcept { return testLoad != nullptr; }

    static constexpr int stopTimeoutMs = 1000;

private:
    void releaseTestLoad();

    std::shared_ptr<TestLoad> testLoad;
};
