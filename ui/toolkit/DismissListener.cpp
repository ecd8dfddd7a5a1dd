/*
 * Turns mouse-downs into a dismissal signal, leaving out those on the watched overlay or its
 * children and, in one mode, those inside a modal dialog.
 */
#include "ui/toolkit/DismissListener.h"

DismissListener::DismissListener (juce::Component& w, int m) : watched (&w), mode (m) {}

void DismissListener::mouseDown (const juce::MouseEvent& e)
{
    auto* clicked = e.originalComponent;
    if (clicked == nullptr)
        return;

    // Null once the overlay is deleted; then no click counts as inside it.
    if (auto* overlay = watched.getComponent())
        if (clicked == overlay || overlay->isParentOf (clicked))
            return;

    if (mode == ignoreModalDialogs)
        for (auto* c = clicked->getParentComponent(); c != nullptr; c = c->getParentComponent())
            if (auto* object = dynamic_cast<Object*> (c); object != nullptr && object->getTypeName() == "OverlayModalDialog")
                return;

    dismissed();
}
