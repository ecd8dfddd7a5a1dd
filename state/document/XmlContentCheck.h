#pragma once

// Checks on XML text from outside made before the framework's parser sees it.
class XmlContentCheck
{
public:
    // True when a processing instruction ("<?") follows the start of the root element. The framework's
    // parser never finishes an element whose content holds one followed by text: it steps back over the
    // instruction to read the text and meets it again, for ever. The program writes instructions only
    // before the root (the declaration). text is zero-terminated UTF-8.
    static bool hasInstructionInContent (const char* text);
};
