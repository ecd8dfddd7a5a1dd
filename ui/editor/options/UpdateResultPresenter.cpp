/*
 * Chooses at most one viewer per call: the offered update first, otherwise the first message whose
 * id is not yet stored. What was shown is kept in the settings, so the choice holds across
 * sessions. Without both a service and viewers nothing is shown and nothing is recorded.
 */
#include "ui/editor/options/UpdateResultPresenter.h"

#include "platform/plugin/PluginEnvironment.h"

namespace
{
// The editor re-reads the settings file when another instance writes it: what was shown is
// written at once, or a reload would bring it back.
void saveNow (juce::PropertiesFile& settings)
{
    const juce::ScopedLock hold (settings.getLock());
    settings.saveIfNeeded();
}

juce::int64 readTime (const juce::String& text)
{
    const auto t = text.trim();
    // Eighteen digits always fit a 64-bit integer. Longer, empty or signed text reads as 0, which
    // counts as never shown.
    if (t.isEmpty() || ! t.containsOnly ("0123456789") || t.length() > 18)
        return 0;
    return t.getLargeIntValue();
}
} // namespace

UpdateResultPresenter::UpdateResultPresenter (juce::PropertiesFile& s, Clock clock)
    : settings (s), now (clock ? std::move (clock) : Clock ([] { return juce::Time::currentTimeMillis(); }))
{
}

void UpdateResultPresenter::setService (UpdateCheckService* s)
{
    service = s;
}

void UpdateResultPresenter::setViewers (std::shared_ptr<UpdateViewers> v)
{
    viewers = std::move (v);
}

juce::String UpdateResultPresenter::lastShownKey()
{
    return "lastUpdateDialog_" + PluginEnvironment::getHostFileName();
}

bool UpdateResultPresenter::handleUpdateCheckResult (bool userRequested)
{
    if (service == nullptr || viewers == nullptr)
        return false;

    // A copy, because clearPending() and the next getResult() may change the service's own object
    // while this one is still read.
    const auto result = service->getResult();

    if (result.update.version >= 1)
    {
        const auto key = lastShownKey();
        const auto last = readTime (settings.getValue (key, "0"));
        const auto time = now();
        const int skip = settings.getIntValue ("skipUpdateVersion", 0);

        // The interval is 1,800,000 ms and must be exceeded: a gap of exactly that length still
        // holds the offer back.
        if (userRequested || (skip != result.update.version && time - last > reofferIntervalMs))
        {
            pendingViewer = viewers->scheduleUpdateViewer (result.update, false);
            service->clearPending();
            settings.setValue (key, juce::String (time));
            saveNow (settings);
            return true;
        }
    }

    auto viewed = juce::StringArray::fromTokens (settings.getValue ("viewedMessages"), ",", {});
    viewed.removeEmptyStrings();

    for (const auto& message : result.messages)
    {
        const juce::String id (message.id);
        if (viewed.contains (id))
            continue;

        viewed.add (id);
        // The handle has room for one viewer, so the loop returns here and further unseen messages
        // wait.
        pendingViewer = viewers->scheduleMessageViewer (message);
        settings.setValue ("viewedMessages", viewed.joinIntoString (","));
        saveNow (settings);
        service->clearPending();
        return true;
    }
    return false;
}
