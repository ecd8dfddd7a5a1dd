// The update reply parser: the input's first line is the reply's signature header, the rest its
// body. The signature is checked against a public key of the run's own, and the body is read
// whatever the check says: the reader must hold even against a reply signed by a stolen key.

#include "fuzz/FuzzSupport.h"

#include "updates/UpdateQuery.h"

namespace
{
// Any odd 1024-bit modulus does for exercising the check; nothing signs with it.
const char* const publicKey = "10001,eefd282a3929bb9a6696e05995351857c38d9a77f6798776fd8b29067919d9064ecfd2bdba023ff29f40aa425458b675b5c973c54457b53053fa573e58358c1b97323aed2b8b1a47aa3fc17d9ba845e40b2eaa635ffb86c8769dd09fb2a724d85dcc39d710f48bb91a004483b96ba5cbc12776e46dd451b26bcefab3a3b48c4b";
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    vantor::fuzz::Environment::get();

    const auto* bytes = reinterpret_cast<const char*> (data);
    const auto* lineEnd = static_cast<const char*> (std::memchr (bytes, '\n', size));
    const auto signatureSize = lineEnd != nullptr ? (size_t) (lineEnd - bytes) : size;
    const auto signature = juce::String::fromUTF8 (bytes, (int) signatureSize);
    const auto bodyStart = lineEnd != nullptr ? signatureSize + 1 : size;
    const juce::MemoryBlock body (bytes + bodyStart, size - bodyStart);

    // The reply's uuid must be the request's: an unsent query's is empty.
    UpdateQuery query (UpdateQuery::Endpoint { "https://updates.invalid", publicKey });
    query.isSignatureValid (body, signature);
    query.parse (juce::String::fromUTF8 (static_cast<const char*> (body.getData()), (int) body.getSize()));
    query.getUpdateInfo();
    query.getMessages();
    return 0;
}
