/*
 * Tests the update client from the inside out: the signature check with numbers made by hand, the
 * reader of replies, and then whole queries against a local HTTP server. In the fixture tests,
 * reply signs a body with the fixture's key and puts it on the query's path, and QueryRun sends
 * one query and pumps the message loop until it has ended, so the reply has to be in place first.
 * The size limit of the transfer thread and the stop of a running query are tested without
 * QueryRun.
 */
#include <gtest/gtest.h>

#include <string>

#include "LocalHttpServer.h"
#include "TestKeyPair.h"
#include "engine/AudioProcessor.h"
#include "engine/core/LogLine.h"
#include "platform/registry/Registry.h"
#include "support/TestEnvironment.h"
#include "updates/UpdateQuery.h"
#include "updates/UpdateQueryDownloadThread.h"
#include "updates/UpdateSignature.h"

namespace
{
using vantor::test::LocalHttpServer;
using vantor::test::TestKeyPair;

juce::MemoryBlock bytesOf (const juce::String& text)
{
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}

// A signature is a hexadecimal number which, raised to the public exponent modulo the key's
// modulus, has to give the body's digest in its lowest 32 bytes. The table changes the body, the
// number or its spelling, in some cases without changing what the power comes to.
TEST (UpdateSignature, AcceptsOnlyTheKeyAppliedOnceToANumberBelowTheModulus)
{
    const TestKeyPair keys;
    const auto key = keys.publicKey();
    const auto body = bytesOf (R"({"uuid":"a","status":"ok"})");
    const auto digest = TestKeyPair::digestValue (body);
    const auto good = keys.sign (body);

    auto changed = body;
    // Turns the second u of "uuid" into a t; the length stays the same.
    static_cast<char*> (changed.getData())[3] ^= 1;

    juce::BigInteger aboveModulus;
    aboveModulus.parseString (good, 16);
    // Adding the modulus leaves the result of the power unchanged, so only a check of the range
    // can refuse this number.
    aboveModulus += keys.modulus;

    // The digest with its 32nd byte cleared: the value has 31 bytes, all matching.
    auto shortDigest = digest;
    shortDigest.setRange (248, 8, false);

    // Bytes above the digest are the signer's own.
    auto withHighBytes = digest;
    withHighBytes.setBitRangeAsInt (300, 8, 0x5a);

    // The 300 zeros put in front leave the number's value alone, so that case is refused for its
    // length; the prefix, the minus sign and the stray bytes are refused for characters that are
    // no hex digits.
    const struct
    {
        const char* what;
        juce::String signature;
        const juce::MemoryBlock& body;
        bool valid;
    } cases[] = {
        { "the signature of the body", good, body, true },
        { "upper-case digits", good.toUpperCase(), body, true },
        { "the body with one byte changed", good, changed, false },
        { "empty", {}, body, false },
        { "zero", "0", body, false },
        { "the modulus added", aboveModulus.toString (16), body, false },
        { "the modulus itself", keys.modulus.toString (16), body, false },
        { "not hexadecimal", "0x" + good, body, false },
        { "a minus sign", "-" + good, body, false },
        { "longer than the modulus", juce::String::repeatedString ("0", 300) + good, body, false },
        { "a value whose 32nd byte is zero", keys.signValue (shortDigest), body, false },
        { "bytes above the digest", keys.signValue (withHighBytes), body, true },
        { "bytes that are no text", juce::String::fromUTF8 ("\xc0\x80", 2) + good, body, false },
    };

    // With a top byte of zero, shortDigest would equal digest, and the case that expects a refusal
    // would hold a proper signature.
    ASSERT_NE (digest.getBitRangeAsInt (248, 8), 0u) << "the fixture needs a digest whose top byte is set";
    for (const auto& c : cases)
        EXPECT_EQ (verifyReplySignature (c.body, c.signature, key), c.valid) << c.what;

    // A key with a zero part, or no key at all, refuses everything.
    EXPECT_FALSE (verifyReplySignature (body, good, juce::RSAKey ("0," + keys.modulus.toString (16))));
    EXPECT_FALSE (verifyReplySignature (body, good, juce::RSAKey()));
    EXPECT_FALSE (UpdateQuery ({ "http://127.0.0.1:9", "" }).isSignatureValid (body, good));
}

// The reply's reader takes JSON text only: malformed UTF-8 is refused before anything copies it.
TEST (UpdateQuery, ReadsOnlyRepliesThatAreText)
{
    // An unsent query's uuid is empty.
    const auto reply = [] (const char* value)
    {
        const auto text = std::string (R"({"uuid":"","status":"ok","version_available":999999,"release_notes":")") + value + "\"}";
        return juce::String::fromUTF8 (text.data(), (int) text.size());
    };
    // The refused values contain overlong sequences, which UTF-8 forbids. The literal is split
    // before b, since b is a hex digit and would be taken into the escape.
    const std::pair<const char*, bool> cases[] { { "Caf\xc3\xa9", true }, { "a\xc0\x80" "b", false }, { "\xe0\x80\xaf", false } };
    for (const auto& [value, read] : cases)
    {
        UpdateQuery query ({ "https://updates.invalid", "" });
        query.parse (reply (value));
        EXPECT_EQ (query.hasReply(), read) << value;
    }
}

// With exponent 3, the cube root of the digest modulo 2^256 is a signature nobody signed: its
// cube stays below the modulus and ends in the digest's 32 bytes.
TEST (UpdateSignature, ATinyPublicExponentIsRefused)
{
    TestKeyPair keys;
    juce::MemoryBlock body;
    juce::BigInteger digest;
    for (int n = 0;; ++n)
    {
        const auto text = "{\"status\":\"ok\",\"n\":" + juce::String (n) + "}";
        body = juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
        digest = TestKeyPair::digestValue (body);
        if (digest[0])
            break; // an odd digest has a cube root modulo 2^256
    }
    juce::BigInteger root (1);
    // Builds the root bit by bit. Before each round the cube agrees with the digest in the bits
    // below this one; setting the bit in an odd root flips that bit of the cube and leaves those
    // below alone. With a digest of 3, root 1 gives 1 - 3 = -2, bit 1 is set and root becomes 3;
    // 27 - 3 = 24 has bit 2 clear and bit 3 set, so root becomes 11, whose cube 1331 agrees with 3
    // in the lowest four bits.
    for (int bit = 1; bit < 256; ++bit)
    {
        auto cube = root * root * root;
        // May turn negative; the bit is read from the magnitude, whose lowest set bit is the same
        // for a number and its negative.
        cube -= digest;
        if (cube[bit])
            root.setBit (bit);
    }
    auto cube = root * root * root;
    ASSERT_EQ (cube.getBitRange (0, 256), digest) << "the forgery ends in the digest";
    // Below the modulus the power is not reduced, so its last 32 bytes remain the digest. The key
    // must therefore be turned down for its exponent.
    ASSERT_LT (cube.compareAbsolute (keys.modulus), 0);

    EXPECT_FALSE (verifyReplySignature (body, root.toString (16), juce::RSAKey ("3," + keys.modulus.toString (16))));
    // The key text holds exponent and modulus in hexadecimal: 10000 is 65536, one below the
    // accepted 65537.
    EXPECT_FALSE (verifyReplySignature (body, root.toString (16), juce::RSAKey ("10000," + keys.modulus.toString (16))));
    EXPECT_TRUE (verifyReplySignature (body, keys.sign (body), keys.publicKey())) << "65537 stays accepted";
}

// One query against the local server, run until its transfer has ended.
struct QueryRun
{
    QueryRun (const TestKeyPair& keys, const LocalHttpServer& server, juce::PropertiesFile& settings)
        : query ({ server.address(), keys.publicKeyText() })
    {
        // Connected before execute so that no signal is missed. The lambda holds a pointer to this
        // run, so a run must stay where it was made.
        query.resultAvailable.connect ([this] { ++signals; });
        query.execute (&settings);
        // EXPECT, because a fatal assertion returns from its function in a way that a constructor
        // does not allow.
        EXPECT_TRUE (vantor::test::pumpUntil ([this] { return ! query.isRunning(); }, 10000));
    }

    UpdateQuery query;
    int signals = 0;
};

struct UpdateQueryFixture : ::testing::Test
{
    UpdateQueryFixture()
    {
        // A known id lets the tests write bodies in advance that name this installation.
        settings.setValue ("UUID", uuid);
        // Hashing the test binary is slow in sanitized builds: do it before any wait starts.
        UpdateQuery::getModuleDigest();
    }

    // Answers the next query with this body, signed unless told otherwise.
    void reply (const juce::String& body, juce::String signature = "sign", const juce::String& header = "X-Updater-Signature")
    {
        auto response = LocalHttpServer::text (body);
        // The word "sign" stands for a proper signature of this body; any other text, the empty
        // one included, goes out as it is.
        if (signature == "sign")
            signature = keys.sign (body);
        response.headers.set (header, signature);
        server.route (UpdateQuery::path, response);
    }

    const juce::String uuid = "0123456789abcdef0123456789abcdef";
    TestKeyPair keys;
    LocalHttpServer server;
    vantor::test::ScopedTempFolder folder;
    juce::PropertiesFile settings { folder / "Vantor.settings", juce::PropertiesFile::Options() };
};

TEST_F (UpdateQueryFixture, ReadsOnlySignedRepliesForThisInstallation)
{
    const juce::String uuidField = "\"uuid\":\"" + uuid + "\",\"status\":\"ok\"";
    const juce::String upperUuidField = "\"uuid\":\"" + uuid.toUpperCase() + "\",\"status\":\"ok\"";

    // The running version is 131329: 131330 counts as newer, while 131329 itself gives no update.
    // Of the three message entries the number 7 is dropped and the object without an id is kept,
    // which makes two.
    const struct
    {
        const char* what;
        juce::String body;
        juce::String signature = "sign";
        juce::String header = "X-Updater-Signature";
        int version = 0;
        int messages = 0;
        const char* logged = nullptr;
    } cases[] = {
        { "a version code as a string", "{" + uuidField + ",\"version_available\":\"131330\"}", "sign", "X-Updater-Signature", 131330 },
        { "the header name in lower case", "{" + uuidField + ",\"version_available\":131331}", "sign", "x-updater-signature", 131331 },
        { "the running version", "{" + uuidField + ",\"version_available\":131329}" },
        { "no status", "{\"uuid\":\"" + uuid + "\",\"version_available\":131330}" },
        { "a uuid in upper case", "{" + upperUuidField + ",\"version_available\":131330}", "sign", "X-Updater-Signature", 0, 0,
          "Request and response UUID don't match" },
        { "no uuid", "{\"status\":\"ok\",\"version_available\":131330}", "sign", "X-Updater-Signature", 0, 0, "No response UUID" },
        { "not an object", "[1,2]" },
        { "an empty signature", "{" + uuidField + ",\"version_available\":131330}", "" },
        { "a signature of another body", "{" + uuidField + ",\"version_available\":131330}", keys.sign ("{}"), "X-Updater-Signature", 0, 0,
          "signature verification failed" },
        { "two messages and a stray entry", "{" + uuidField + ",\"messages\":[{\"id\":4,\"url\":\"http://a/4\"},7,{\"url\":\"http://a/x\"}]}",
          "sign", "X-Updater-Signature", 0, 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        reply (c.body, c.signature, c.header);
        LogLine::Capture log;
        QueryRun run (keys, server, settings);

        EXPECT_EQ (run.query.getUpdateInfo().version, c.version);
        EXPECT_EQ ((int) run.query.getMessages().size(), c.messages);
        EXPECT_EQ (run.query.hasResult(), c.version > 0 || c.messages > 0);
        EXPECT_EQ (run.signals, run.query.hasResult() ? 1 : 0);
        if (c.logged != nullptr)
        {
            EXPECT_EQ (log.linesContaining (c.logged).size(), 1u);
        }
        EXPECT_TRUE (log.linesContaining ("signature verification failed").empty() || c.logged != nullptr);
    }
}

// The JSON reader recurses once per level: a signed body of brackets alone must not take the stack.
TEST_F (UpdateQueryFixture, RefusesASignedReplyWithANumberOfMoreThanEighteenDigits)
{
    // The twenty digits of n stand in quotes and must not count; only the version, written bare,
    // decides.
    const auto body = [this] (const char* version)
    { return "{\"uuid\":\"" + uuid + "\",\"status\":\"ok\",\"version_available\":" + version + ",\"n\":\"12345678901234567890\"}"; };
    // Eighteen nines fit a signed 64-bit integer, whose largest value has nineteen digits;
    // nineteen nines do not.
    const std::pair<const char*, bool> cases[] { { "999999999999999999", true }, { "9999999999999999999", false }, { "131330", true } };
    for (const auto& [version, read] : cases)
    {
        reply (body (version));
        LogLine::Capture log;
        QueryRun run (keys, server, settings);
        EXPECT_EQ (run.query.hasReply(), read) << version;
        EXPECT_EQ (log.linesContaining ("Response holds a number too long").size(), read ? 0u : 1u) << version;
    }
}

TEST_F (UpdateQueryFixture, RefusesASignedReplyNestedDeeperThanAnyReply)
{
    // Leaves two levels open, the reply object and the messages array. The message object adds a
    // third, so 29 whitelist brackets reach 32 levels, which is still read, and 40 reach 43, which
    // is refused.
    const juce::String opening = "{\"uuid\":\"" + uuid + "\",\"status\":\"ok\",\"version_available\":131330,\"messages\":[";
    // The two large bodies, 1048576 bytes and about 1.2 million, stay below the limit of two
    // mebibytes for a body, so their depth is what refuses them. In the case with brackets inside
    // strings, the escaped quotes must not end the string for the depth count.
    const struct
    {
        const char* what;
        juce::String body;
        bool read;
    } cases[] = {
        { "brackets only", juce::String::repeatedString ("[", 1 << 20), false },
        { "objects in a message", opening + juce::String::repeatedString ("{\"a\":", 200000) + "1" + juce::String::repeatedString ("}", 200000) + "]}", false },
        { "arrays in the whitelist, closed", opening + "{\"id\":1,\"whitelist\":" + juce::String::repeatedString ("[", 40) + juce::String::repeatedString ("]", 40) + "}]}", false },
        { "brackets inside strings", opening + "{\"id\":1,\"url\":\"" + juce::String::repeatedString ("[{\\\"", 5000) + "\"}]}", true },
        { "nested as deep as a reply may", opening + "{\"id\":1,\"whitelist\":" + juce::String::repeatedString ("[", 29) + juce::String::repeatedString ("]", 29) + "}]}", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        reply (c.body);
        LogLine::Capture log;
        QueryRun run (keys, server, settings);

        EXPECT_EQ (run.query.hasReply(), c.read);
        EXPECT_EQ (run.query.getUpdateInfo().version, c.read ? 131330 : 0);
        EXPECT_EQ (log.linesContaining ("Response nests too deeply").size(), c.read ? 0u : 1u);
    }
}

TEST_F (UpdateQueryFixture, KeepsTheOfferedFileAndTheMessagesInReplyOrder)
{
    reply ("{\"uuid\":\"" + uuid + "\",\"status\":1,\"version_available\":131330,\"release_notes\":\"http://notes/2.1.2\","
           "\"download\":\"http://files/setup.bin\",\"sha256\":\"ab\",\"signature\":\"sig\",\"file_name\":\"\","
           "\"after_download_action\":\"install_update\",\"whitelist\":[\"http://notes/*\"],"
           "\"messages\":[{\"id\":9,\"url\":\"http://m/9\",\"whitelist\":[\"http://m/*\"],\"download\":\"http://m/f.zip\",\"sha256\":\"cd\"},"
           "{\"url\":\"http://m/none\"}]}");
    QueryRun run (keys, server, settings);

    const auto info = run.query.getUpdateInfo();
    EXPECT_EQ (info.version, 131330);
    EXPECT_EQ (info.releaseNotesUrl, "http://notes/2.1.2");
    EXPECT_EQ (info.whitelist, juce::StringArray ("http://notes/*"));
    EXPECT_EQ (info.download, (UpdateQuery::Download { "http://files/setup.bin", "ab", "sig", "", "install_update" }));

    const auto messages = run.query.getMessages();
    ASSERT_EQ (messages.size(), 2u);
    EXPECT_EQ (messages[0].id, 9);
    EXPECT_EQ (messages[0].url, "http://m/9");
    EXPECT_EQ (messages[0].whitelist, juce::StringArray ("http://m/*"));
    EXPECT_EQ (messages[0].download.url, "http://m/f.zip");
    EXPECT_EQ (messages[0].download.sha256, "cd");
    EXPECT_EQ (messages[1].id, -1);
    EXPECT_EQ (messages[1].url, "http://m/none");

    run.query.clearResult();
    EXPECT_FALSE (run.query.hasResult());
}

TEST_F (UpdateQueryFixture, SendsTheInstallationInOrderAndKeepsItsId)
{
    // Removes the id the fixture stored, so that the first query has to make one and the second
    // has to find it again.
    settings.removeValue ("UUID");
    reply ("{}");

    // The first run has no registry value and reports a word size of 64; the second takes 32 from
    // the value. The request index below stands for these two runs.
    for (const auto& registry : { juce::String(), juce::String ("VStNativeType=dword:32\n") })
    {
        const Registry::ScopedOverride install (registry);
        QueryRun run (keys, server, settings);
    }

    const auto requests = server.requests();
    ASSERT_EQ (requests.size(), 2u);

    const auto stored = settings.getValue ("UUID");
    EXPECT_EQ (stored.length(), 32);
    EXPECT_TRUE (stored.containsOnly ("0123456789abcdef"));

    for (size_t i = 0; i < requests.size(); ++i)
    {
        juce::StringArray names, values;
        for (const auto& pair : juce::StringArray::fromTokens (requests[i].query, "&", {}))
        {
            names.add (pair.upToFirstOccurrenceOf ("=", false, false));
            values.add (juce::URL::removeEscapeChars (pair.fromFirstOccurrenceOf ("=", false, false)));
        }

        EXPECT_EQ (requests[i].method, "GET");
        EXPECT_EQ (requests[i].path, "/vantor/updates/check.json");
        EXPECT_EQ (names.joinIntoString (","), "uuid,platform,plugin_type,host,executable,version,word_size,arch,hash");
        EXPECT_EQ (values[0], stored) << "the same id every time";
        EXPECT_EQ (values[5], "131329");
        EXPECT_EQ (values[6], i == 0 ? "64" : "32");
        EXPECT_EQ (values[7], "x86_64");
        EXPECT_EQ (values[8], UpdateQuery::getModuleDigest());
    }

    // The digest is the running module's (here the test program).
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    juce::FileInputStream in (self);
    EXPECT_EQ (UpdateQuery::getModuleDigest(), juce::MD5 (in).toHexString());
}

TEST_F (UpdateQueryFixture, SendsNothingWithoutEndpointOrKey)
{
    for (const auto& endpoint : { UpdateQuery::Endpoint { "", keys.publicKeyText() }, UpdateQuery::Endpoint { server.address(), "" } })
    {
        UpdateQuery query (endpoint);
        query.execute (&settings);
        EXPECT_FALSE (query.isRunning());
    }
    vantor::test::pumpFor (200);
    EXPECT_TRUE (server.requests().empty());

    // The processor's one check goes through the same door.
    LogLine::Capture log;
    {
        AudioProcessor processor (false, true);
        ASSERT_TRUE (vantor::test::pumpUntil ([&] { return ! log.linesContaining ("No update endpoint configured").empty(); }));
    }
}

TEST_F (UpdateQueryFixture, CapsTheBodyAtTwoMebibytes)
{
    // One size is exactly the limit, 2 x 1024 x 1024, and the other is one byte more.
    for (const size_t size : { (size_t) 2097152, (size_t) 2097153 })
    {
        LocalHttpServer::Response response;
        response.body.setSize (size, true);
        // Not a proper signature, yet the smaller body still succeeds: the thread only fetches and
        // leaves the check to others.
        response.headers.set ("X-Updater-Signature", "1");
        server.route ("/big", response);

        UpdateQuery::DownloadThread thread (juce::URL (server.url ("/big")));
        bool finished = false;
        thread.finished.connect ([&] { finished = true; });
        thread.startThread();
        // 4096 reads of 512 bytes: slow under a sanitizer.
        ASSERT_TRUE (vantor::test::pumpUntil ([&] { return finished; }, 30000));

        EXPECT_EQ (thread.succeeded(), size == 2097152) << size;
        if (thread.succeeded())
        {
            EXPECT_EQ (thread.getBody().getSize(), size);
        }
    }
}

TEST_F (UpdateQueryFixture, StopsAReplyThatNeverComesWithoutWaitingForIt)
{
    auto response = LocalHttpServer::text ("{}");
    response.delayMs = 20000;
    server.route (UpdateQuery::path, response);

    auto query = std::make_unique<UpdateQuery> (UpdateQuery::Endpoint { server.address(), keys.publicKeyText() });
    query->execute (&settings);
    // Waits until the request has arrived, so that the query is destroyed while its reply is
    // outstanding.
    ASSERT_TRUE (vantor::test::pumpUntil ([&] { return server.countRequests (UpdateQuery::path) == 1; }, 10000));

    const auto start = juce::Time::getMillisecondCounter();
    query.reset();
    // Destroying the query has to break off the transfer; a stop that ran into its timeout would
    // take at least this long and fail here.
    EXPECT_LT (juce::Time::getMillisecondCounter() - start, (juce::uint32) UpdateQuery::stopTimeoutMs);
}

} // namespace
