#pragma once

#include <memory>

#include "engine/core/Object.h"

class UpdateMessageViewer;

// Hands a verified download to the update helper: copies it for the helper, starts the runner
// and shows the helper's answer in the viewer, which owns the launcher.
class UpdateInstallerLauncher : public Object
{
public:
    class Runner;

    explicit UpdateInstallerLauncher (UpdateMessageViewer* viewer);
    ~UpdateInstallerLauncher() override;

    juce::String getTypeName() const override { return "UpdateInstallerLauncher"; }

    // Message thread, after the runner has ended.
    void showResult();

    Runner* getRunner() const noexcept { return runner.get(); }

    static constexpr const char* helperName = "VantorUpdateHelper";

private:
    UpdateMessageViewer* viewer;
    std::unique_ptr<Runner> runner;
};
