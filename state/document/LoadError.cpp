/*
 * Supplies the fallback message and fills a caller's optional error object, replacing it whole, so
 * an earlier warning flag is cleared too.
 */
#include "state/document/LoadError.h"

juce::String LoadError::getDefaultMessage()
{
    return juce::translate ("The format of the file you are trying load was not recognized.");
}

void setLoadError (LoadError* error, int code, const juce::String& message)
{
    if (error == nullptr)
        return;

    *error = LoadError (code, message.isEmpty() ? LoadError::getDefaultMessage() : message);
}
