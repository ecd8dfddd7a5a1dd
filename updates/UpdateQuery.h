#pragma once

#include <memory>
#include <vector>

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include "engine/core/Object.h"

// Asks the update endpoint, once per processor, whether a newer version exists and whether the
// maker has messages for this installation. Only a reply whose signature verifies with the
// build's public key is read. The request is built and the reply read on the message thread;
// the transfer runs on the thread "UpdateQuery".
class UpdateQuery : public Object
{
public:
    // One offered file.
    struct Download
    {
        juce::String url;
        juce::String sha256; // 64 lower-case hexadecimal digits
        juce::String signature; // handed on to the installer runner, never checked here
        juce::String fileName; // empty: the last segment of url
        juce::String afterDownloadAction; // "install_update" starts the installer

        bool operator== (const Download&) const = default;
    };

    // The offered update; version is 0 when none was offered.
    struct UpdateInfo
    {
        int version = 0;
        juce::String releaseNotesUrl;
        juce::StringArray whitelist;
        Download download;
    };

    // A message of the update endpoint: a page to show once.
    struct Message
    {
        int id = -1;
        juce::String url;
        juce::StringArray whitelist;
        Download download;
    };

    // Where the request goes (scheme and host) and the key its reply must be signed with.
    struct Endpoint
    {
        juce::String address;
        juce::String publicKey;

        // The build's endpoint and key.
        static Endpoint ofBuild();
    };

    class DownloadThread;

    static constexpr int programVersionCode = 131329;
    static constexpr const char* path = "/vantor/updates/check.json";
    static constexpr int stopTimeoutMs = 1500;

    explicit UpdateQuery (Endpoint endpoint = Endpoint::ofBuild());
    ~UpdateQuery() override;

    juce::String getTypeName() const override { return "UpdateQuery"; }

    // Points the next request elsewhere (tests use a local server). Message thread.
    void setEndpoint (Endpoint newEndpoint) { endpoint = std::move (newEndpoint); }

    // Emitted when a verified reply produced a result.
    Nano::Signal<void()> resultAvailable;
    // Emitted when a transfer has ended, whatever it brought; after resultAvailable.
    Nano::Signal<void()> checkFinished;

    // Sends the request, unless this build has no endpoint or no key. Message thread.
    void execute (juce::PropertiesFile* settings);
    // Verifies and reads the finished transfer's reply, then ends the transfer. Message thread.
    void handleFinished();
    // Reads a verified reply body.
    void parse (const juce::String& body);

    bool hasResult() const noexcept { return resultFlag; }
    void clearResult() noexcept { resultFlag = false; }
    UpdateInfo getUpdateInfo() const { return info; }
    std::vector<Message> getMessages() const { return messages; }
    // The install id sent with the request; empty before the first request.
    juce::String getUuid() const { return uuid; }
    bool isRunning() const noexcept { return downloadThread != nullptr; }
    // True once a verified reply for this install was read.
    bool hasReply() const noexcept { return replied; }
    // True once a transfer has ended, with or without a reply.
    bool hasEnded() const noexcept { return ended; }

    bool isSignatureValid (const juce::MemoryBlock& body, const juce::String& signature) const;

    // The processor architecture of the running code ("x86_64", "arm64", ...).
    static juce::String getArchitectureName();
    // The MD5 of the file that holds the running code, as 32 lower-case hexadecimal digits
    // (zeros when it cannot be read). Computed once per process; may take a moment, so callers
    // keep it off the message thread.
    static juce::String getModuleDigest();
    // The request's parameters in their order, without "hash" (the transfer adds it).
    static juce::StringPairArray makeRequestParameters (const juce::String& installId);

private:
    Endpoint endpoint;
    std::unique_ptr<DownloadThread> downloadThread;
    juce::String uuid;
    bool resultFlag = false;
    bool replied = false;
    bool ended = false;
    UpdateInfo info;
    std::vector<Message> messages;
};
