/*
 * Asks the update endpoint for a newer version and for messages, and keeps the answer. execute
 * sends an install id and details of the host and system on a DownloadThread, whose finished
 * signal leads to handleFinished. That checks the signature over the raw bytes before parse reads
 * them as JSON, and parse takes a reply only if it repeats the request's uuid. An offer sets
 * resultFlag and is announced through resultAvailable; the end of the request is noted after that.
 */
#include "updates/UpdateQuery.h"

#include <dlfcn.h>
#include <mutex>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_cryptography/juce_cryptography.h>

#include "engine/core/LogLine.h"
#include "platform/plugin/PluginEnvironment.h"
#include "platform/registry/Registry.h"
#include "platform/text/Utf8Text.h"
#include "ui/toolkit/WrapperTypeName.h"
#include "updates/UpdateEndpoint.h"
#include "updates/UpdateQueryDownloadThread.h"
#include "updates/UpdateSignature.h"

namespace
{
// Used for the reply itself and for each message in it. A missing property reads as an empty
// string, which keeps the viewer's download button hidden when it is the URL or the checksum.
UpdateQuery::Download readDownload (const juce::var& object)
{
    UpdateQuery::Download download;
    download.url = object["download"].toString();
    download.sha256 = object["sha256"].toString();
    download.signature = object["signature"].toString();
    download.fileName = object["file_name"].toString();
    download.afterDownloadAction = object["after_download_action"].toString();
    return download;
}

void appendStrings (const juce::var& list, juce::StringArray& into)
{
    if (auto* array = list.getArray())
        for (const auto& item : *array)
            into.add (item.toString());
}

// A reply nests three levels. The JSON reader, and the values it makes when they go, recurse once per
// level: a body of brackets alone, well within the body's size limit, would exhaust the stack.
constexpr int maxReplyDepth = 32;

// What the framework's JSON reader cannot take: it recurses once per level, and it gathers an
// integer's digits in 64 bits without a check. Brackets and digits inside strings don't count.
enum class ReplyShape { fine, tooDeep, numberTooLong };

// Walks the text once, without recursion, before the real parser sees it. With a depth limit of 32
// the 33rd open bracket fails. A digit limit of 18 always fits 64 bits, while 19 nines exceed the
// maximum of about 9.22e18. Any other character ends a run, so 1.5 counts as two runs of one
// digit.
ReplyShape checkReplyShape (const juce::String& text, int maxDepth, int maxDigits)
{
    // The depth never goes below zero, so surplus closing brackets can't make room for deeper
    // nesting later.
    int depth = 0, digits = 0;
    bool inString = false, escaped = false;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        const bool digit = ! inString && c >= '0' && c <= '9';
        digits = digit ? digits + 1 : 0;
        if (digits > maxDigits)
            return ReplyShape::numberTooLong;
        if (inString)
        {
            // The character after a backslash is passed over, so an escaped quote doesn't end the
            // string.
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        }
        else if (c == '"')
            inString = true;
        else if ((c == '[' || c == '{') && ++depth > maxDepth)
            return ReplyShape::tooDeep;
        else if ((c == ']' || c == '}') && depth > 0)
            --depth;
    }
    return ReplyShape::fine;
}

// Tells an absent key from one whose value is null, which indexing can't.
bool hasKey (const juce::var& object, const char* key)
{
    auto* dynamic = object.getDynamicObject();
    return dynamic != nullptr && dynamic->hasProperty (key);
}

// The file that holds this code: the plug-in module, or the program itself.
juce::File moduleFile()
{
    // The address of a function defined here leads to the module that contains it. The path can be
    // relative when a program was started by a relative name; juce::File needs an absolute one, so
    // the executable's path is used then.
    Dl_info dl {};
    if (::dladdr (reinterpret_cast<const void*> (&UpdateQuery::getModuleDigest), &dl) != 0 && dl.dli_fname != nullptr)
    {
        const juce::String modulePath = juce::CharPointer_UTF8 (dl.dli_fname);
        if (juce::File::isAbsolutePath (modulePath))
            return juce::File (modulePath);
    }
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile);
}

// A file that can't be opened gives 32 zeros, as long as a real MD5 digest in hexadecimal.
juce::String md5OfFile (const juce::File& file)
{
    juce::FileInputStream in (file);
    if (! in.openedOk())
        return juce::String::repeatedString ("0", 32);
    return juce::MD5 (in).toHexString();
}
} // namespace

UpdateQuery::Endpoint UpdateQuery::Endpoint::ofBuild()
{
    return { getUpdateEndpoint(), getUpdatePublicKey() };
}

UpdateQuery::UpdateQuery (Endpoint endpointToUse) : endpoint (std::move (endpointToUse))
{
}

UpdateQuery::~UpdateQuery()
{
    if (downloadThread != nullptr)
        downloadThread->stop (stopTimeoutMs);
    downloadThread.reset();
}

juce::String UpdateQuery::getArchitectureName()
{
#if defined(__x86_64__) || defined(_M_X64)
    return "x86_64";
#elif defined(__aarch64__) || defined(_M_ARM64)
    return "arm64";
#elif defined(__arm__) || defined(_M_ARM)
    return "arm";
#elif defined(__ia64__) || defined(_M_IA64)
    return "ia64";
#elif defined(__i386__) || defined(_M_IX86)
    return "x86";
#else
    return {};
#endif
}

// The file is read and hashed on the first call only; call_once makes other threads wait for that
// result.
juce::String UpdateQuery::getModuleDigest()
{
    static std::once_flag once;
    static juce::String digest;
    std::call_once (once, [] { digest = md5OfFile (moduleFile()); });
    return digest;
}

juce::StringPairArray UpdateQuery::makeRequestParameters (const juce::String& installId)
{
    juce::PluginHostType host;
    host.type = PluginEnvironment::getHostType();

    // Stays 64 unless the registry holds a value, whose text then replaces it.
    juce::String wordSize = "64";
    if (const auto nativeType = Registry::read ("VStNativeType"))
        wordSize = nativeType->asText();

    juce::StringPairArray parameters (true);
    parameters.set ("uuid", installId);
    parameters.set ("platform", juce::SystemStats::getOperatingSystemName());
    parameters.set ("plugin_type", getWrapperTypeName (PluginEnvironment::getWrapperType()));
    parameters.set ("host", host.getHostDescription());
    parameters.set ("executable", PluginEnvironment::getHostFileName());
    parameters.set ("version", juce::String (programVersionCode));
    parameters.set ("word_size", wordSize);
    parameters.set ("arch", getArchitectureName());
    return parameters;
}

void UpdateQuery::execute (juce::PropertiesFile* settings)
{
    // A build without an endpoint, or without a key to check the reply with, asks nobody.
    if (endpoint.address.isEmpty() || ! endpoint.publicKey.containsChar (','))
    {
        VANTOR_LOG (1) << "No update endpoint configured";
        return;
    }

    // With settings the id is made once and saved at once, so later runs send the same one;
    // without them it lasts as long as this object. parse compares it with the reply's.
    if (settings != nullptr)
    {
        if (! settings->containsKey ("UUID"))
        {
            settings->setValue ("UUID", juce::Uuid().toString());
            settings->saveIfNeeded();
        }
        uuid = settings->getValue ("UUID");
    }
    else if (uuid.isEmpty())
    {
        uuid = juce::Uuid().toString();
    }

    auto base = endpoint.address;
    // path is appended as it stands, so every slash at the end goes first, not just one.
    while (base.endsWithChar ('/'))
        base = base.dropLastCharacters (1);

    const auto requestUrl = juce::URL (base + path).withParameters (makeRequestParameters (uuid));

    if (downloadThread != nullptr)
        downloadThread->stop (stopTimeoutMs);
    downloadThread = std::make_unique<DownloadThread> (requestUrl);
    downloadThread->finished.connect<&UpdateQuery::handleFinished> (this);
    downloadThread->startThread();
}

void UpdateQuery::handleFinished()
{
    if (downloadThread == nullptr)
        return;

    if (downloadThread->succeeded())
    {
        const auto& body = downloadThread->getBody();
        if (! isSignatureValid (body, downloadThread->getSignature()))
            VANTOR_LOG (0) << "signature verification failed";
        else
            parse (juce::String::fromUTF8 (static_cast<const char*> (body.getData()), (int) body.getSize()));
    }

    // parse may have emitted: the thread goes only now (its own signal is done with it).
    if (downloadThread != nullptr)
    {
        downloadThread->stop (stopTimeoutMs);
        downloadThread.reset();
    }
    // Reached after a failed download or a refused reply too: an end doesn't mean there was an
    // answer.
    ended = true;
    checkFinished();
}

bool UpdateQuery::isSignatureValid (const juce::MemoryBlock& body, const juce::String& signature) const
{
    // A key without a comma can't be split into exponent and modulus, so no reply passes.
    if (! endpoint.publicKey.containsChar (','))
        return false;
    return verifyReplySignature (body, signature, juce::RSAKey (endpoint.publicKey));
}

// The checks up to the uuid return without changing anything, so a refused reply leaves the info
// and messages of an earlier one as they were.
void UpdateQuery::parse (const juce::String& body)
{
    // A reply is JSON, which is UTF-8 text.
    if (! Utf8Text::isValid (body))
        return;

    // Must come before JSON::parse, which these limits protect.
    const auto shape = checkReplyShape (body, maxReplyDepth, 18);
    if (shape == ReplyShape::tooDeep)
    {
        VANTOR_LOG (0) << "Response nests too deeply";
        return;
    }
    if (shape == ReplyShape::numberTooLong)
    {
        VANTOR_LOG (0) << "Response holds a number too long";
        return;
    }

    const auto reply = juce::JSON::parse (body);
    if (! reply.isObject())
        return;

    if (! hasKey (reply, "uuid"))
    {
        VANTOR_LOG (0) << "No response UUID";
        return;
    }
    if (reply["uuid"].toString() != uuid)
    {
        VANTOR_LOG (0) << "Request and response UUID don't match";
        return;
    }

    // Set once the uuid matches, even if the reply has no status and so changes no offer.
    replied = true;

    if (hasKey (reply, "status"))
    {
        // A later reply replaces what an earlier one offered instead of adding to it.
        info = {};
        messages.clear();

        const int version = (int) reply["version_available"];
        const auto releaseNotes = reply["release_notes"].toString();

        // An equal or older version is no offer, and a missing number reads as 0. With a program
        // version of 120, 121 is offered and 120 is not.
        if (version > programVersionCode)
        {
            resultFlag = true;
            info.version = version;
            info.releaseNotesUrl = releaseNotes;
            info.download = readDownload (reply);
            appendStrings (reply["whitelist"], info.whitelist);
        }

        if (auto* list = reply["messages"].getArray())
            for (const auto& element : *list)
            {
                // Only objects are messages; anything else in the list is not one.
                if (! element.isObject())
                    continue;

                resultFlag = true;
                Message message;
                appendStrings (element["whitelist"], message.whitelist);
                // -1 marks a message without an id; a plain conversion would give 0, the same as a
                // real id of 0.
                message.id = hasKey (element, "id") ? (int) element["id"] : -1;
                message.url = element["url"].toString();
                message.download = readDownload (element);
                messages.push_back (std::move (message));
            }
    }

    // Announced once for the whole reply, after info and messages are complete, so a handler finds
    // them all.
    if (resultFlag)
        resultAvailable();
}
