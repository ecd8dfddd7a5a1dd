#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

class AudioProcessor;
class SampledSound;
class SampleEditTarget;

// The sample menu of the overview display: audition or stop, select the whole sample, reverse,
// snapping to detected hits, "Slice to Pads", browsing and the pad commands. Each operation works
// on one viewer: the component that shows the menu, its pad's command target and bound sound.
class SampleEditMenu
{
public:
    struct Viewer
    {
        juce::Component& component;
        SampleEditTarget& target;
        std::shared_ptr<SampledSound> sound;
        std::function<void()> openBrowser;
    };

    static void addItems (const Viewer&, juce::PopupMenu&);
    static void sliceToPads (const Viewer&, juce::PopupMenu&);
    static void renamePad (const Viewer&);

    // The new "sound" elements of a slicing: one per detected slice that overlaps the sound's
    // range, cut to it, on consecutive pads from the sound's own.
    static std::vector<juce::ValueTree> makeSliceJob (const SampledSound&);
    // Writes them over the pads they name; elements past the last pad are dropped.
    static void runSliceJob (AudioProcessor&, const std::vector<juce::ValueTree>&);
    static void selectWholeSample (SampledSound&);

    // The editor's pad grid of the component, to mark or clear pads; nothing without an editor.
    static void highlightPads (juce::Component&, int firstSlot, int count);
    static void clearPadHighlights (juce::Component&);
};
