#pragma once

#include <juce_core/juce_core.h>

// The address of the feedback page: the build's endpoint (scheme and host), the path
// "/vantor/feedback" and six query parameters in a fixed order.
struct FeedbackAddress
{
    struct Details
    {
        juce::String platform, arch, pluginType, host, version;
    };

    static constexpr const char* path = "/vantor/feedback";

    // The endpoint the build was configured with; empty when none.
    static juce::String getConfiguredEndpoint();

    // The details of the running program.
    static Details describeRunningProgram();

    // The processor architecture of the running system: "x86", "arm", "ia64", "x86_64" or
    // "arm64"; empty for any other.
    static juce::String getArchitectureName();
    static juce::String architectureNameOf (const juce::String& machine);

    // An invalid URL unless the endpoint is a plain http or https address with a host.
    static juce::URL make (const juce::String& endpoint, const Details& details);
};
