/*
 * Gathers the pieces of a line in the object and does the output in the destructor, so a temporary
 * writes its line at the end of the statement. The finished line goes to each registered capture,
 * then to the logger. One process-wide lock guards the list of captures, and each capture guards
 * its records with its own lock, taken second when a line is added.
 */
#include "engine/core/LogLine.h"

#include <cstdio>

namespace
{
juce::CriticalSection& captureLock()
{
    static juce::CriticalSection lock;
    return lock;
}

juce::Array<LogLine::Capture*>& captures()
{
    // Created on first use, so lines logged during static initialisation find a valid list.
    static juce::Array<LogLine::Capture*> list;
    return list;
}
} // namespace

LogLine::LogLine (juce::String sourceSignature, int lineLevel)
    : source (std::move (sourceSignature)), level (lineLevel)
{
}

LogLine::~LogLine()
{
    if (level == 3)
        return;

    const auto text = format (source, pieces);

    {
        // Held during the whole loop: a capture being destroyed on another thread waits here to
        // unregister, so no record reaches a dead one.
        const juce::ScopedLock sl (captureLock());
        for (auto* capture : captures())
            capture->add ({ source, level, pieces, text });
    }

    // The framework's logger, or the debugger output when none is set.
    juce::Logger::writeToLog (text);
}

LogLine& LogLine::operator<< (const char* piece)
{
    pieces.add (juce::String::fromUTF8 (piece != nullptr ? piece : "(null)"));
    return *this;
}

LogLine& LogLine::operator<< (const juce::String& piece)
{
    pieces.add (piece);
    return *this;
}

LogLine& LogLine::appendPointer (const void* pointer)
{
    char text[32] = {};
    std::snprintf (text, sizeof (text), "%p", pointer);
    pieces.add (text);
    return *this;
}

juce::String LogLine::format (const juce::String& source, const juce::StringArray& pieces)
{
    return source + ": " + pieces.joinIntoString (" ");
}

LogLine::Capture::Capture()
{
    const juce::ScopedLock sl (captureLock());
    captures().add (this);
}

LogLine::Capture::~Capture()
{
    const juce::ScopedLock sl (captureLock());
    captures().removeFirstMatchingValue (this);
}

void LogLine::Capture::add (Record record)
{
    const juce::ScopedLock sl (lock);
    records.push_back (std::move (record));
}

std::vector<LogLine::Record> LogLine::Capture::lines() const
{
    const juce::ScopedLock sl (lock);
    return records;
}

std::vector<LogLine::Record> LogLine::Capture::linesContaining (const juce::String& text) const
{
    std::vector<Record> found;
    // Searches a copy, so the lock isn't held meanwhile. The joined pieces are searched, so a
    // match may span two of them.
    for (auto& r : lines())
        if (r.pieces.joinIntoString (" ").contains (text))
            found.push_back (r);
    return found;
}
