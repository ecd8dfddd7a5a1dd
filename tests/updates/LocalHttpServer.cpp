/*
 * Accepts connections on a background thread, reads a request head, records it and writes back the
 * response stored for its path. The constructor binds a port and starts the thread, and the
 * destructor stops it. Tests add routes and read the recorded requests from their own thread, so
 * both containers are guarded by one lock, which is released before a delay or a transfer begins.
 */
#include "LocalHttpServer.h"

#include <csignal>
#include <cstdlib>

namespace vantor::test
{

LocalHttpServer::LocalHttpServer() : juce::Thread ("LocalHttpServer")
{
    // No proxy may carry a test request off the machine.
    ::setenv ("no_proxy", "127.0.0.1,localhost", 1);
    ::setenv ("NO_PROXY", "127.0.0.1,localhost", 1);
    // A client that hangs up early must not end the test process.
    std::signal (SIGPIPE, SIG_IGN);

    // Port 0 lets the system pick a free one, so servers running side by side don't collide.
    if (listener.createListener (0, "127.0.0.1"))
        port = listener.getBoundPort();
    startThread();
}

LocalHttpServer::~LocalHttpServer()
{
    // The flag is raised first, so the loops in run and serve see it while the thread is being
    // waited for.
    signalThreadShouldExit();
    listener.close();
    stopThread (5000);
}

void LocalHttpServer::route (const juce::String& path, Response response)
{
    const juce::ScopedLock sl (lock);
    routes[path] = std::move (response);
}

juce::String LocalHttpServer::address() const
{
    return "http://127.0.0.1:" + juce::String (port);
}

std::vector<LocalHttpServer::Request> LocalHttpServer::requests() const
{
    const juce::ScopedLock sl (lock);
    // Returns a copy made under the lock, so the caller can walk it while new requests arrive.
    return seen;
}

int LocalHttpServer::countRequests (const juce::String& path) const
{
    int n = 0;
    for (const auto& r : requests())
        n += r.path == path ? 1 : 0;
    return n;
}

LocalHttpServer::Response LocalHttpServer::text (const juce::String& body, int status)
{
    Response response;
    response.status = status;
    response.body.append (body.toRawUTF8(), body.getNumBytesAsUTF8());
    return response;
}

void LocalHttpServer::run()
{
    while (! threadShouldExit())
    {
        // The short wait lets the loop notice a stop request within about 50 ms when nobody
        // connects.
        if (listener.waitUntilReady (true, 50) != 1)
            continue;
        std::unique_ptr<juce::StreamingSocket> connection (listener.waitForNextConnection());
        if (connection != nullptr && ! threadShouldExit())
            serve (*connection);
    }
}

void LocalHttpServer::serve (juce::StreamingSocket& connection)
{
    juce::MemoryBlock head;
    char byte = 0;
    // Reads one byte at a time up to the blank line that ends the head. A request body is left
    // unread.
    while (head.getSize() < 65536)
    {
        if (connection.waitUntilReady (true, 2000) != 1 || connection.read (&byte, 1, true) != 1)
            return;
        head.append (&byte, 1);
        const auto n = head.getSize();
        if (n >= 4 && std::memcmp (static_cast<const char*> (head.getData()) + n - 4, "\r\n\r\n", 4) == 0)
            break;
    }

    juce::StringArray lines;
    lines.addTokens (head.toString(), "\r\n", {});
    lines.removeEmptyStrings();
    if (lines.isEmpty())
        return;

    Request request;
    const auto requestLine = juce::StringArray::fromTokens (lines[0], " ", {});
    request.method = requestLine[0];
    request.target = requestLine[1];
    // "/a?b=c/d" gives the path "/a" and the query "b=c/d".
    request.path = request.target.upToFirstOccurrenceOf ("?", false, false);
    request.query = request.target.fromFirstOccurrenceOf ("?", false, false);
    for (int i = 1; i < lines.size(); ++i)
        request.headers.set (lines[i].upToFirstOccurrenceOf (":", false, false).trim(),
                             lines[i].fromFirstOccurrenceOf (":", false, false).trim());

    // The answer for a path without a route.
    Response response = text ("not found", 404);
    {
        const juce::ScopedLock sl (lock);
        seen.push_back (request);
        if (auto it = routes.find (request.path); it != routes.end())
            response = it->second;
    }

    // Sleeps in steps of 10 ms to stay responsive, so a delay of 25 becomes 30.
    for (int waited = 0; waited < response.delayMs && ! threadShouldExit(); waited += 10)
        juce::Thread::sleep (10);
    if (threadShouldExit())
        return;

    juce::String reply = "HTTP/1.1 " + juce::String (response.status) + (response.status == 200 ? " OK" : " Status") + "\r\n";
    reply << "Content-Length: " << (juce::int64) response.body.getSize() << "\r\n";
    reply << "Content-Type: " << response.contentType << "\r\n";
    reply << "Connection: close\r\n";
    for (const auto& key : response.headers.getAllKeys())
        reply << key << ": " << response.headers[key] << "\r\n";
    reply << "\r\n";

    connection.write (reply.toRawUTF8(), (int) reply.getNumBytesAsUTF8());
    // A HEAD answer still carries the full Content-Length, but no body.
    if (request.method != "HEAD")
    {
        auto* data = static_cast<const char*> (response.body.getData());
        size_t sent = 0;
        while (sent < response.body.getSize() && ! threadShouldExit())
        {
            // A body of 300000 bytes goes out as four blocks of 65536 and one of 37856.
            const auto n = (int) std::min<size_t> (65536, response.body.getSize() - sent);
            const auto written = connection.write (data + sent, n);
            if (written <= 0)
                break;
            sent += (size_t) written;
        }
    }
}

} // namespace vantor::test
