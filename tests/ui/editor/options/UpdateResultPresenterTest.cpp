/*
 * Checks which update or message the presenter shows and when, with no network, windows or real
 * clock in the main fixture. A test fills the fake query's result through offer, sets the time and
 * the stored settings, and calls handleUpdateCheckResult, whose argument says whether the user
 * asked and whose return value says whether something was shown. The outcome is then read from the
 * recorded viewers, the settings and the pending flag. Settings and time carry over from one call
 * to the next within a test, so the order of the calls matters.
 */
#include <gtest/gtest.h>

#include "platform/plugin/PluginEnvironment.h"
#include "ui/editor/options/UpdateResultPresenter.h"

#include "support/TestEnvironment.h"

namespace
{
using Status = UpdateCheckResult::Status;

// Holds a result that the tests write directly. Starting a check does nothing, so the only change
// from the presenter's side is the cleared pending flag.
struct FakeQuery final : UpdateCheckService
{
    const UpdateCheckResult& getResult() const override { return result; }
    void clearPending() override { result.pending = false; }
    void startCheck() override {}
    UpdateCheckResult result;
};

struct RecordingViewers final : UpdateViewers
{
    std::shared_ptr<void> scheduleUpdateViewer (const UpdateCheckResult::UpdateInfo& update, bool hide) override
    {
        // The suffix makes the hide argument visible, so an expected "update 12" also proves that
        // hide was false.
        shown.add ("update " + juce::String (update.version) + (hide ? " hidden" : ""));
        // The number is irrelevant; what counts is a non-null handle, which the presenter exposes
        // through getPendingViewer.
        return std::make_shared<int> (0);
    }
    std::shared_ptr<void> scheduleMessageViewer (const UpdateCheckResult::Message& message) override
    {
        shown.add ("message " + juce::String (message.id));
        return std::make_shared<int> (1);
    }
    juce::StringArray shown;
};

struct UpdateResults : ::testing::Test
{
    // Declared first because the settings file lives in it, and destroyed last for the same
    // reason.
    vantor::test::ScopedTempFolder folder;
    juce::PropertiesFile settings { folder / "Vantor.settings", juce::PropertiesFile::Options() };
    juce::int64 now = 1'700'000'000'000;
    FakeQuery query;
    std::shared_ptr<RecordingViewers> viewers = std::make_shared<RecordingViewers>();
    // The lambda reads now at every call, so a test moves time just by assigning to it.
    UpdateResultPresenter presenter { settings, [this] { return now; } };
    // The host name ends up in the key of the last-shown time, here lastUpdateDialog_reaper.
    PluginEnvironment::ScopedOverride host { { std::nullopt, std::nullopt, juce::String ("reaper") } };

    UpdateResults()
    {
        presenter.setService (&query);
        presenter.setViewers (viewers);
        query.result.status = Status::succeeded;
    }

    // Replaces the whole offer but leaves settings and time alone. Version 0 means that there is
    // no update.
    void offer (int version, std::vector<int> messageIds = {})
    {
        query.result.pending = true;
        query.result.update.version = version;
        query.result.messages.clear();
        for (int id : messageIds)
            query.result.messages.push_back ({ id, "https://example.org/m" + juce::String (id), {}, {} });
    }
};

TEST_F (UpdateResults, AnUpdateOncePerHalfHourPerHostProgram)
{
    EXPECT_EQ (UpdateResultPresenter::lastShownKey(), "lastUpdateDialog_reaper");
    // A stored time that is not a number must not hold back the first offer.
    settings.setValue ("lastUpdateDialog_reaper", "garbage");

    offer (12);
    EXPECT_TRUE (presenter.handleUpdateCheckResult (false));
    EXPECT_FALSE (query.result.pending);
    EXPECT_EQ (settings.getValue ("lastUpdateDialog_reaper"), juce::String (now));
    EXPECT_NE (presenter.getPendingViewer(), nullptr);

    // Ten minutes later, in the same host: not again; in another host it is.
    now += 10 * 60 * 1000;
    offer (12);
    EXPECT_FALSE (presenter.handleUpdateCheckResult (false));
    // Nothing was shown, so the offer stays pending and the other host can still show it.
    EXPECT_TRUE (query.result.pending);
    {
        PluginEnvironment::ScopedOverride other ({ std::nullopt, std::nullopt, juce::String ("bitwig") });
        EXPECT_TRUE (presenter.handleUpdateCheckResult (false));
    }

    // Exactly 30 minutes is not past the interval; a millisecond more is.
    now = settings.getValue ("lastUpdateDialog_reaper").getLargeIntValue() + UpdateResultPresenter::reofferIntervalMs;
    // There is no new offer from here on, and the pending flag was used up by the other host. The
    // stored time alone decides.
    EXPECT_FALSE (presenter.handleUpdateCheckResult (false));
    ++now;
    EXPECT_TRUE (presenter.handleUpdateCheckResult (false));
    EXPECT_EQ (viewers->shown, juce::StringArray ({ "update 12", "update 12", "update 12" }));
}

TEST_F (UpdateResults, ASkippedVersionOnlyWhenAsked)
{
    settings.setValue ("skipUpdateVersion", 12);
    offer (12, { 4 });
    // The skipped update never hides a message.
    EXPECT_TRUE (presenter.handleUpdateCheckResult (false));
    EXPECT_EQ (viewers->shown, juce::StringArray ({ "message 4" }));

    // Asked: shown even skipped and inside the interval; the time is stored too.
    settings.setValue ("lastUpdateDialog_reaper", juce::String (now));
    now += 1000;
    // Message 4 was recorded as viewed by the first call, and the request overrides both the
    // skipped version and the interval, so the update is next.
    EXPECT_TRUE (presenter.handleUpdateCheckResult (true));
    EXPECT_EQ (viewers->shown[1], "update 12");
    EXPECT_EQ (settings.getValue ("lastUpdateDialog_reaper"), juce::String (now));

    offer (13);
    // One millisecond past the interval counted from the time just stored, so that only the
    // version comparison is under test.
    now += UpdateResultPresenter::reofferIntervalMs + 1;
    EXPECT_TRUE (presenter.handleUpdateCheckResult (false)) << "a newer version than the skipped one";
}

TEST_F (UpdateResults, EachMessageOnce)
{
    settings.setValue ("viewedMessages", "3");
    offer (0, { 3, 7, 9 });
    EXPECT_TRUE (presenter.handleUpdateCheckResult (false));
    // Message 3 was already viewed, so 7 is the first new one. A call shows one message and
    // records just that one, which leaves 9 for later.
    EXPECT_EQ (settings.getValue ("viewedMessages"), "3,7");
    // A second PropertiesFile reads the file itself, where the first could answer from memory.
    EXPECT_EQ (juce::PropertiesFile (settings.getFile(), {}).getValue ("viewedMessages"), "3,7") << "on disk at once";
    EXPECT_FALSE (query.result.pending);

    // Later messages wait for a later call.
    query.result.pending = true;
    EXPECT_TRUE (presenter.handleUpdateCheckResult (false));
    EXPECT_EQ (settings.getValue ("viewedMessages"), "3,7,9");
    // Asking brings back a skipped update but not a message that has been viewed.
    EXPECT_FALSE (presenter.handleUpdateCheckResult (true));
    EXPECT_EQ (viewers->shown, juce::StringArray ({ "message 7", "message 9" }));

    // Nothing offered at all.
    offer (0);
    EXPECT_FALSE (presenter.handleUpdateCheckResult (true));
    EXPECT_TRUE (query.result.pending) << "the flag keeps its value when nothing is shown";
}

TEST_F (UpdateResults, AnUpdateComesBeforeMessages)
{
    offer (5, { 1 });
    EXPECT_TRUE (presenter.handleUpdateCheckResult (false));
    EXPECT_EQ (viewers->shown, juce::StringArray ({ "update 5" }));
    // The message that had to wait is not marked as viewed, or it would be lost.
    EXPECT_EQ (settings.getValue ("viewedMessages"), "");
    // The time has not moved, so the interval now blocks update 5 and the message gets its turn.
    EXPECT_TRUE (presenter.handleUpdateCheckResult (false)) << "the message comes with the next call";
    EXPECT_EQ (viewers->shown[1], "message 1");
}

// Neither a service nor viewers are set, and even an explicit request must cope with that and
// report that nothing was shown.
TEST (UpdateResultsWithoutACheck, ShowNothing)
{
    vantor::test::ScopedTempFolder folder;
    juce::PropertiesFile settings (folder / "Vantor.settings", juce::PropertiesFile::Options());
    UpdateResultPresenter presenter (settings);
    EXPECT_FALSE (presenter.handleUpdateCheckResult (true));
}

} // namespace
