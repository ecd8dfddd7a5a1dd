/*
 * Runs the update check end to end, from the options menu or a direct call, over HTTP to a local
 * server, and back to a dialog in the editor. A test points the processor's query at the server
 * with useServer, sets the answer with reply, starts a check, and reads the outcome through viewer
 * or alertText. The answer must be in place before the check that is to receive it. Replies arrive
 * asynchronously, so the tests pump the message loop until the expected state shows.
 */
#include "OptionsFixture.h"

#include "../../../updates/LocalHttpServer.h"
#include "../../../updates/TestKeyPair.h"
#include "../../../updates/UpdateFixtures.h"
#include "ui/editor/options/UpdateQueryService.h"
#include "ui/toolkit/OverlayModalDialog.h"
#include "updates/UpdateMessageViewer.h"

namespace
{
using namespace vantor::test;

// An editor on a processor whose update query asks a local server signed with a test key.
struct UpdateQueryServiceTest : OptionsFixture
{
    UpdateQueryServiceTest()
    {
        // Stored before any query runs, so that the request and the body built in reply carry the
        // same identifier.
        settings().setValue ("UUID", uuid);
        server.route ("/notes", LocalHttpServer::text ("<html>notes</html>"));
        server.route ("/message", LocalHttpServer::text ("<html>message</html>"));
        // Hashing the test binary is slow in sanitized builds: do it before any wait starts.
        UpdateQuery::getModuleDigest();
    }

    // Upper limit for a single wait, stretched for slow builds.
    static constexpr int waitMs = (int) (10000 * slowBuildFactor);

    void useServer() { processor->getUpdateQuery().setEndpoint ({ server.address(), keys.publicKeyText() }); }

    // The fields go straight behind the status value, so a non-empty string has to begin with a
    // comma to keep the JSON valid.
    void reply (const juce::String& fields, bool sign = true)
    {
        const auto body = "{\"uuid\":\"" + uuid + "\",\"status\":\"ok\"" + fields + "}";
        auto response = LocalHttpServer::text (body);
        // With sign false the header holds a real signature made with the same key, but over "{}"
        // instead of the body, so it is well formed and still does not match.
        response.headers.set ("X-Updater-Signature", sign ? keys.sign (body) : keys.sign ("{}"));
        server.route (UpdateQuery::path, response);
    }

    // The version is one above 131329, the number for which a test below expects "Already up to
    // date."
    juce::String offer() const { return ",\"version_available\":131330,\"release_notes\":\"" + server.url ("/notes") + "\""; }

    // Null both when no dialog is open and when the open dialog holds another panel, so it can be
    // polled while a check runs.
    UpdateMessageViewer* viewer()
    {
        auto* dialog = editor->getModalDialog();
        return dialog != nullptr ? dynamic_cast<UpdateMessageViewer*> (dialog->getPanel()) : nullptr;
    }

    void checkNow() { choose (build(), "Check for Updates Now..."); }

    const juce::String uuid = "0123456789abcdef0123456789abcdef";
    TestKeyPair keys;
    LocalHttpServer server;
    ScopedFakePageView pages;
};

TEST_F (UpdateQueryServiceTest, AnOfferedUpdateAppearsWhenTheCheckFinishesOrWhenTheEditorOpensAfterIt)
{
    useServer();
    reply (offer());

    // The check ends while the editor is open.
    open();
    processor->getUpdateQuery().execute (&settings());
    ASSERT_TRUE (pumpUntil ([this] { return viewer() != nullptr; }, waitMs));
    EXPECT_EQ (server.countRequests ("/notes"), 1);
    // Showing the update uses up the result, so it would not be offered again as a fresh one.
    EXPECT_FALSE (processor->getUpdateQuery().hasResult());
    EXPECT_NE (onDisk (UpdateResultPresenter::lastShownKey()), "<absent>");
    close();

    // A message waiting from a check that ended before the editor opened.
    settings().removeValue (UpdateResultPresenter::lastShownKey());
    reply (",\"messages\":[{\"id\":7,\"url\":\"" + server.url ("/message") + "\"}]");
    processor->getUpdateQuery().execute (&settings());
    // No editor is open to show anything, so the wait is for the query to end; the result must
    // then still be there for the next editor.
    ASSERT_TRUE (pumpUntil ([this] { return ! processor->getUpdateQuery().isRunning(); }, waitMs));
    ASSERT_TRUE (processor->getUpdateQuery().hasResult());
    open();
    ASSERT_TRUE (pumpUntil ([this] { return viewer() != nullptr; }, waitMs));
    EXPECT_EQ (server.countRequests ("/message"), 1);
    EXPECT_EQ (settings().getValue ("viewedMessages"), "7");
    EXPECT_EQ (processor->getUpdateQuery().getMessages().size(), 1u) << "a later reply replaces the earlier one";
}

TEST_F (UpdateQueryServiceTest, CheckForUpdatesNowAsksTheServerUntilAVerifiedReplyCame)
{
    useServer();
    open();
    const struct
    {
        const char* what;
        juce::String fields;
        bool sign;
        // The count is cumulative. The reply that fails verification does not settle the matter,
        // so the second check asks again and makes it 2. That reply verifies, so the third check
        // stays at 2 and repeats the stored result, although the server would now offer an update.
        int requests; // sent so far
        const char* said;
    } cases[] = {
        { "a reply signed with another key", offer(), false, 1, "Update Check Failed" },
        { "a signed reply offering nothing", ",\"version_available\":131329", true, 2, "No Updates|Already up to date.|" },
        { "after a verified reply: its result, no new request", offer(), true, 2, "No Updates" },
    };
    for (const auto& c : cases)
    {
        reply (c.fields, c.sign);
        checkNow();
        EXPECT_TRUE (pumpUntil ([this] { return alertText().isNotEmpty(); }, waitMs)) << c.what;
        EXPECT_EQ (server.countRequests (UpdateQuery::path), c.requests) << c.what;
        EXPECT_TRUE (alertText().startsWith (c.said)) << c.what << ": " << alertText();
        // Without this the next round's wait would end at once on the alert left from this one.
        editor->dismissModalDialog (true);
    }
}

TEST_F (UpdateQueryServiceTest, CheckForUpdatesNowShowsTheUpdateItFinds)
{
    useServer();
    // Shown a minute ago: only a request of the user's brings it back.
    settings().setValue (UpdateResultPresenter::lastShownKey(), juce::String (juce::Time::currentTimeMillis() - 60000));
    open();
    reply (offer());
    checkNow();
    ASSERT_TRUE (pumpUntil ([this] { return viewer() != nullptr; }, waitMs));
    EXPECT_EQ (server.countRequests (UpdateQuery::path), 1);
}

TEST_F (UpdateQueryServiceTest, ABuildWithoutEndpointSendsNothing)
{
    open();
    checkNow();
    // Read without pumping: with no endpoint set, the failure is expected as soon as checkNow
    // returns.
    EXPECT_TRUE (alertText().startsWith ("Update Check Failed")) << alertText();
    EXPECT_FALSE (processor->getUpdateQuery().isRunning());
    // The constructor did store an identifier in the settings, so an empty one here means the
    // query never got as far as taking it over.
    EXPECT_EQ (processor->getUpdateQuery().getUuid(), "") << "no request was built";
}

} // namespace
