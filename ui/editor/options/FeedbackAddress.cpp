/*
 * Describes the running program and puts that description into the query of a feedback URL. The
 * endpoint is checked before anything is appended, and one that doesn't pass yields an empty URL,
 * so callers must test the result before using it.
 */
#include "ui/editor/options/FeedbackAddress.h"

#include <sys/utsname.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include "platform/plugin/PluginEnvironment.h"
#include "ui/toolkit/WrapperTypeName.h"

#ifndef VANTOR_FEEDBACK_ENDPOINT
 #define VANTOR_FEEDBACK_ENDPOINT ""
#endif

juce::String FeedbackAddress::getConfiguredEndpoint()
{
    return VANTOR_FEEDBACK_ENDPOINT;
}

juce::String FeedbackAddress::architectureNameOf (const juce::String& machine)
{
    if (machine == "x86_64" || machine == "amd64")
        return "x86_64";
    // Has to precede the "arm" prefix test below, which would also match arm64 and report it as
    // arm.
    if (machine == "aarch64" || machine == "arm64" || machine == "aarch64_be")
        return "arm64";
    if (machine == "ia64")
        return "ia64";
    // Covers i386 to i686 by their shape.
    if (machine.length() == 4 && machine.startsWith ("i") && machine.endsWith ("86"))
        return "x86";
    if (machine.startsWith ("arm"))
        return "arm";
    return {};
}

juce::String FeedbackAddress::getArchitectureName()
{
    utsname name {};
    if (uname (&name) != 0)
        return {};
    return architectureNameOf (juce::String (name.machine));
}

FeedbackAddress::Details FeedbackAddress::describeRunningProgram()
{
    Details d;
    d.platform = juce::SystemStats::getOperatingSystemName();
    d.arch = getArchitectureName();
    d.pluginType = getWrapperTypeName (PluginEnvironment::getWrapperType());
    d.host = juce::PluginHostType().getHostDescription();
   #ifdef JucePlugin_VersionString
    d.version = JucePlugin_VersionString;
   #else
    d.version = "2.1.1";
   #endif
    return d;
}

juce::URL FeedbackAddress::make (const juce::String& endpoint, const Details& details)
{
    auto base = endpoint.trim();
    // Goes before the check below, which rejects a slash after the scheme: "host//" becomes "host"
    // and passes.
    while (base.endsWithChar ('/'))
        base = base.dropLastCharacters (1);

    // Lower-cased for the comparison only; the URL keeps the endpoint's spelling. Without "://"
    // the rest is empty, so the endpoint is refused.
    const auto scheme = base.upToFirstOccurrenceOf ("://", false, false).toLowerCase();
    const auto rest = base.fromFirstOccurrenceOf ("://", false, false);
    // Only a host with an optional port may follow the scheme: "host:8080" passes, while
    // "host/api", "user@host" and ":8080" don't.
    if ((scheme != "http" && scheme != "https") || rest.isEmpty()
        || rest.containsAnyOf ("/?#@\\ \t\r\n\"'<>") || rest.startsWithChar (':'))
        return {};

    return juce::URL (base + path)
        .withParameter ("platform", details.platform)
        .withParameter ("word_size", "64")
        .withParameter ("arch", details.arch)
        .withParameter ("plugin_type", details.pluginType)
        .withParameter ("host", details.host)
        .withParameter ("version", details.version);
}
