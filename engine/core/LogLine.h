#pragma once

#include <type_traits>
#include <vector>

#include <juce_core/juce_core.h>

// One diagnostic line: the emitting function's signature, a level and text pieces, written whole
// when the object is destroyed. Level 3 lines are never written.
class LogLine
{
public:
    LogLine (juce::String sourceSignature, int lineLevel);
    ~LogLine();

    LogLine (const LogLine&) = delete;
    LogLine& operator= (const LogLine&) = delete;

    LogLine& operator<< (const char* piece);
    LogLine& operator<< (const juce::String& piece);
    LogLine& operator<< (const void* pointer) { return appendPointer (pointer); }
    LogLine& appendPointer (const void* pointer);

    template <typename Number, std::enable_if_t<std::is_arithmetic_v<Number>, int> = 0>
    LogLine& operator<< (Number value)
    {
        if constexpr (std::is_same_v<Number, bool>)
            return *this << (value ? "true" : "false");
        else if constexpr (std::is_same_v<Number, char>)
            return *this << juce::String::charToString ((juce::juce_wchar) (unsigned char) value);
        else
            return *this << juce::String (value);
    }

    // The text a line is written as: source, ": ", then the pieces joined by single spaces.
    static juce::String format (const juce::String& source, const juce::StringArray& pieces);

    struct Record
    {
        juce::String source;
        int level = 0;
        juce::StringArray pieces;
        juce::String text;
    };

    // Records every line written on any thread while it exists (for tests); lines still go to the logger.
    class Capture
    {
    public:
        Capture();
        ~Capture();
        std::vector<Record> lines() const;
        // Lines whose pieces contain the given text.
        std::vector<Record> linesContaining (const juce::String& text) const;

    private:
        friend class LogLine;
        void add (Record record);
        mutable juce::CriticalSection lock;
        std::vector<Record> records;
    };

private:
    juce::String source;
    int level;
    juce::StringArray pieces;
};

#define VANTOR_LOG(level) LogLine (__PRETTY_FUNCTION__, (level))
