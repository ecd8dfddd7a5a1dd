/*
 * Splits the command line once into tokens, then answers each question by scanning that list.
 * Quotes stay on the stored tokens, so the methods that return paths strip them on the way out. Of
 * the methods below, only takeKitFile changes the list: later scans no longer see the path it
 * took.
 */
#include "host/standalone/StandaloneCommandLine.h"

StandaloneCommandLine::StandaloneCommandLine (const juce::String& commandLine)
{
    tokens.addTokens (commandLine, " \t\r\n", "\"");
    tokens.removeEmptyStrings (true);
}

bool StandaloneCommandLine::isOption (const juce::String& token)
{
    static const juce::StringArray options { "--crash-handler", "--convert", "--fullscreen", "--double-sized", "--mapping" };
    return options.contains (token);
}

juce::StringArray StandaloneCommandLine::getConvertArguments() const
{
    juce::StringArray arguments;
    const int at = tokens.indexOf ("--convert");
    if (at < 0)
        return arguments;
    for (int i = at + 1; i < tokens.size() && arguments.size() < 3; ++i)
    {
        // Compared with quotes still on, so a quoted "--mapping" counts as an argument and does
        // not end the list. "--convert a --fullscreen b" gives just a.
        if (isOption (tokens[i]))
            break;
        arguments.add (tokens[i].unquoted());
    }
    return arguments;
}

juce::String StandaloneCommandLine::takeKitFile()
{
    if (tokens.isEmpty())
        return {};
    const auto first = tokens[0].unquoted();
    if (! first.endsWithIgnoreCase ("vantor"))
        return {};
    tokens.remove (0);
    return first;
}

juce::StringArray StandaloneCommandLine::getMappingPaths (int& missing) const
{
    juce::StringArray paths;
    missing = 0;
    for (int i = 0; i < tokens.size(); ++i)
    {
        if (tokens[i].unquoted() != "--mapping")
            continue;
        if (i + 1 >= tokens.size())
        {
            ++missing;
            continue;
        }
        // The increment consumes the path, so in "--mapping --mapping" the second token is the
        // path of the first and nothing counts as missing.
        paths.add (tokens[++i].unquoted());
    }
    return paths;
}
