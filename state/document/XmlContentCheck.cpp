#include "state/document/XmlContentCheck.h"

#include <cstring>

bool XmlContentCheck::hasInstructionInContent (const char* text)
{
    // The root starts at the first '<' that opens no instruction, comment or declaration.
    for (const char* c = std::strchr (text, '<'); c != nullptr; c = std::strchr (c + 1, '<'))
    {
        const char* end = nullptr;
        if (c[1] == '?')
            end = std::strstr (c + 2, "?>");
        else if (std::strncmp (c, "<!--", 4) == 0)
            end = std::strstr (c + 4, "-->");
        else if (c[1] == '!')
            end = std::strchr (c + 2, '>');
        else
            return std::strstr (c, "<?") != nullptr;

        if (end == nullptr)
            return false; // unterminated before any element: the parser refuses it
        c = end;
    }
    return false;
}
