/*
 * Turns two build-time macros into strings, so that callers need not know the macros.
 */
#include "updates/UpdateEndpoint.h"

#ifndef VANTOR_UPDATE_PUBLIC_KEY
 #define VANTOR_UPDATE_PUBLIC_KEY ""
#endif
#ifndef VANTOR_UPDATE_ENDPOINT
 #define VANTOR_UPDATE_ENDPOINT ""
#endif

juce::String getUpdatePublicKey()
{
    return VANTOR_UPDATE_PUBLIC_KEY;
}

juce::String getUpdateEndpoint()
{
    return VANTOR_UPDATE_ENDPOINT;
}
