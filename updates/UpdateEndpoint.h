#pragma once

#include <juce_core/juce_core.h>

// The build's update settings: they belong to whoever signs the replies, so no value ships in the
// sources. Both are empty unless the build was configured with them.

// The update public key ("exponent,modulus" in hexadecimal); without it every reply is refused.
juce::String getUpdatePublicKey();

// The update endpoint (scheme and host, no path); without it no request is ever sent.
juce::String getUpdateEndpoint();
