/*
 * Decides which of two overlapping handles gets the mouse by sending the other one behind it, and
 * passes popup clicks on a handle to the editor's menuRequested signal.
 */
#include "ui/overview/waveform/TrimHandlePriorityListener.h"

#include "ui/overview/waveform/TrimHandle.h"
#include "ui/overview/waveform/WaveformEditor.h"

TrimHandlePriorityListener::TrimHandlePriorityListener (WaveformEditor& e) : editor (e) {}

void TrimHandlePriorityListener::mouseMove (const juce::MouseEvent& e)
{
    auto& first = editor.getStartHandle();
    auto& second = editor.getEndHandle();
    if (first.getBounds().isEmpty() || second.getBounds().isEmpty() || ! first.getBounds().intersects (second.getBounds()))
        return;

    const int m = e.getEventRelativeTo (&editor).x;
    // Distances run to the outer edges: with the start's left at 100, the end's right at 110 and
    // the mouse at 103, 3 is less than 7 and the end handle goes back. A tie favours the end
    // handle.
    const int startDistance = std::abs (m - first.getX());
    const int endDistance = std::abs (second.getRight() - m);
    if (startDistance < endDistance)
        second.toBack();
    else
        first.toBack();
}

void TrimHandlePriorityListener::mouseDown (const juce::MouseEvent& e)
{
    if (! e.mods.isPopupMenu())
        return;
    const auto position = e.getEventRelativeTo (&editor).getPosition();
    if (editor.getStartHandle().getBounds().contains (position) || editor.getEndHandle().getBounds().contains (position))
        editor.menuRequested.fire();
}
