#pragma once

#include "ui/editor/options/UpdateCheckResult.h"

class OverlayHost;

namespace juce
{
class PropertiesFile;
}

// The update and message viewers, shown in the editor's modal slot once their page loads.
class UpdateQueryViewers final : public UpdateViewers
{
public:
    // The update viewer writes the skipped version into settings.
    UpdateQueryViewers (OverlayHost& editor, juce::PropertiesFile& settings);

    std::shared_ptr<void> scheduleUpdateViewer (const UpdateCheckResult::UpdateInfo& update, bool hideRemindMeLater) override;
    std::shared_ptr<void> scheduleMessageViewer (const UpdateCheckResult::Message& message) override;

private:
    OverlayHost& editor;
    juce::PropertiesFile& settings;
};
