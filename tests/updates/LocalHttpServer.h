#pragma once

#include <map>
#include <vector>

#include <juce_core/juce_core.h>

namespace vantor::test
{

// A small HTTP/1.1 server on 127.0.0.1 for the update tests: it answers each path with a canned
// response and records every request. One connection at a time, closed after each answer.
class LocalHttpServer final : private juce::Thread
{
public:
    struct Response
    {
        int status = 200;
        juce::StringPairArray headers { false };
        juce::MemoryBlock body;
        int delayMs = 0; // before the answer; a stopping server cuts it short
        juce::String contentType = "application/json";
    };

    struct Request
    {
        juce::String method, target, path, query;
        juce::StringPairArray headers; // names compared ignoring case
    };

    LocalHttpServer();
    ~LocalHttpServer() override;

    void route (const juce::String& path, Response response);
    // "http://127.0.0.1:PORT"
    juce::String address() const;
    juce::String url (const juce::String& path) const { return address() + path; }

    std::vector<Request> requests() const;
    int countRequests (const juce::String& path) const;

    static Response text (const juce::String& body, int status = 200);

private:
    void run() override;
    void serve (juce::StreamingSocket& connection);

    juce::StreamingSocket listener;
    int port = 0;
    mutable juce::CriticalSection lock;
    std::map<juce::String, Response> routes;
    std::vector<Request> seen;
};

} // namespace vantor::test
