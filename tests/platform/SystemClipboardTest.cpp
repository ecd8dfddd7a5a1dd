#include <gtest/gtest.h>

#include <cstdlib>

#include <juce_gui_basics/juce_gui_basics.h>

#include "platform/clipboard/SystemClipboardBackend.h"
#include "state/document/StateIdentifiers.h"
#include "state/editing/Clipboard.h"
#include "support/ClipboardFixtures.h"
#include "support/TestEnvironment.h"

// Two processes share a copied pad through the real X11 clipboard: this test process and a second
// run of the test binary that plays the other program. The owner of a selection serves it from its
// message loop, so whichever side owns the clipboard keeps pumping while the other reads.

using vantor::test::makeFragmentText;
using vantor::test::withZero;

namespace
{
const char* const roleVariable = "VANTOR_CLIPBOARD_ROLE";
const char* const exchangeVariable = "VANTOR_CLIPBOARD_EXCHANGE";

juce::String payloadText (const juce::MemoryBlock& block)
{
    return block.getSize() == 0 ? juce::String() : juce::String::fromUTF8 (static_cast<const char*> (block.getData()), (int) block.getSize() - 1);
}

bool hasDisplay()
{
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}

// Starts the other program in a role; the environment carries the role and the exchange folder.
std::unique_ptr<juce::ChildProcess> startPeer (const juce::String& role, const juce::File& exchange)
{
    ::setenv (roleVariable, role.toRawUTF8(), 1);
    ::setenv (exchangeVariable, exchange.getFullPathName().toRawUTF8(), 1);

    auto peer = std::make_unique<juce::ChildProcess>();
    const bool started = peer->start (juce::StringArray { juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName(),
                                                          "--gtest_also_run_disabled_tests",
                                                          "--gtest_filter=SystemClipboardPeer.DISABLED_Peer" },
                                      0);
    ::unsetenv (roleVariable);
    ::unsetenv (exchangeVariable);
    return started ? std::move (peer) : nullptr;
}

bool finishes (juce::ChildProcess& peer, int timeoutMs)
{
    return vantor::test::pumpUntil ([&] { return ! peer.isRunning(); }, timeoutMs);
}
} // namespace

TEST (SystemClipboard, TwoProcessesShareFragments)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs an X display";

    SystemClipboardBackend system;
    ClipboardBackend::ScopedOverride installed (system);
    vantor::test::ScopedTempFolder exchange;

    const auto text = makeFragmentText (juce::CharPointer_UTF8 ("Kick \xc3\xa9"));
    Clipboard::setData (StateIdentifiers::clipboardFragmentFormat, withZero (text));
    ASSERT_TRUE (Clipboard::hasData (StateIdentifiers::clipboardFragmentFormat));

    auto peer = startPeer ("read", exchange.get());
    ASSERT_NE (peer, nullptr);
    ASSERT_TRUE (finishes (*peer, 60000));
    EXPECT_EQ (peer->getExitCode(), 0u);

    const auto received = exchange.get().getChildFile ("received.xml");
    ASSERT_TRUE (received.existsAsFile());
    juce::MemoryBlock bytes;
    received.loadFileAsData (bytes);
    EXPECT_EQ (bytes.getSize(), text.getNumBytesAsUTF8() + 1);
    EXPECT_EQ (payloadText (bytes), text);

    // And back: the other program copies, we read. One test does both, since tests running in
    // parallel share the display and its clipboard.
    exchange.get().deleteRecursively();
    exchange.get().createDirectory();
    peer = startPeer ("write", exchange.get());
    ASSERT_NE (peer, nullptr);

    const auto copied = exchange.get().getChildFile ("copied");
    ASSERT_TRUE (vantor::test::pumpUntil ([&] { return copied.existsAsFile() || ! peer->isRunning(); }, 60000));
    ASSERT_TRUE (copied.existsAsFile());
    EXPECT_TRUE (Clipboard::hasData (StateIdentifiers::clipboardFragmentFormat));
    const auto theirs = payloadText (Clipboard::getData (StateIdentifiers::clipboardFragmentFormat));

    exchange.get().getChildFile ("done").create();
    ASSERT_TRUE (finishes (*peer, 20000));
    EXPECT_EQ (theirs, makeFragmentText ("From the peer"));
}

// The other program; runs only when started by the tests above.
TEST (SystemClipboardPeer, DISABLED_Peer)
{
    const juce::String role (std::getenv (roleVariable) != nullptr ? std::getenv (roleVariable) : "");
    const juce::File exchange (juce::String (std::getenv (exchangeVariable) != nullptr ? std::getenv (exchangeVariable) : ""));
    if (role.isEmpty() || ! juce::File::isAbsolutePath (exchange.getFullPathName()))
        GTEST_SKIP();

    SystemClipboardBackend system;
    ClipboardBackend::ScopedOverride installed (system);

    if (role == "read")
    {
        ASSERT_TRUE (Clipboard::hasData (StateIdentifiers::clipboardFragmentFormat));
        const auto block = Clipboard::getData (StateIdentifiers::clipboardFragmentFormat);
        ASSERT_GT (block.getSize(), 0u);
        ASSERT_TRUE (exchange.getChildFile ("received.xml").replaceWithData (block.getData(), block.getSize()));
    }
    else if (role == "write")
    {
        Clipboard::setData (StateIdentifiers::clipboardFragmentFormat, withZero (makeFragmentText ("From the peer")));
        exchange.getChildFile ("copied").create();
        // Serve the selection until the reader is done.
        EXPECT_TRUE (vantor::test::pumpUntil ([&] { return exchange.getChildFile ("done").existsAsFile(); }, 30000));
    }
}
