#include "ui/editor/options/UpdateQueryViewers.h"

#include "updates/FutureMessageDialog.h"
#include "updates/UpdateMessageViewer.h"

UpdateQueryViewers::UpdateQueryViewers (OverlayHost& e, juce::PropertiesFile& s) : editor (e), settings (s)
{
}

std::shared_ptr<void> UpdateQueryViewers::scheduleUpdateViewer (const UpdateCheckResult::UpdateInfo& update, bool)
{
    // The viewer always offers "Remind me later"; nothing here asks it to hide that.
    return showUpdateViewer (update, &editor, &settings);
}

std::shared_ptr<void> UpdateQueryViewers::scheduleMessageViewer (const UpdateCheckResult::Message& message)
{
    return showMessageViewer (message, &editor);
}
