#pragma once

#include <functional>
#include <memory>

#include <juce_data_structures/juce_data_structures.h>

#include "engine/core/Object.h"
#include "ui/editor/options/UpdateCheckResult.h"

// Decides whether the update check's result is shown: an offered update at most once per
// 30 minutes per host program unless the user asked, never a skipped version unless asked, and
// each server message once. Message thread.
class UpdateResultPresenter : public Object
{
public:
    static constexpr juce::int64 reofferIntervalMs = 30 * 60 * 1000;
    using Clock = std::function<juce::int64()>;

    // The clock defaults to the wall clock in milliseconds since 1970.
    UpdateResultPresenter (juce::PropertiesFile& settings, Clock clock = {});

    juce::String getTypeName() const override { return "UpdateResultPresenter"; }

    void setService (UpdateCheckService* service);
    UpdateCheckService* getService() const { return service; }
    void setViewers (std::shared_ptr<UpdateViewers> viewers);

    // True when a viewer was scheduled.
    bool handleUpdateCheckResult (bool userRequested);

    // "lastUpdateDialog_" and the running executable's file name without extension.
    static juce::String lastShownKey();

    const std::shared_ptr<void>& getPendingViewer() const { return pendingViewer; }

private:
    juce::PropertiesFile& settings;
    Clock now;
    UpdateCheckService* service = nullptr;
    std::shared_ptr<UpdateViewers> viewers;
    std::shared_ptr<void> pendingViewer;
};
