/*
 * Keeps at most one modal dialog in the slot. Closing one empties the slot first, then hides and
 * detaches the dialog and defers its deletion to a posted message. Its own code can thus still be
 * running when it is closed.
 */
#include "ui/toolkit/ModalSlot.h"

ModalSlot::~ModalSlot()
{
    current.reset();
}

void ModalSlot::retire (std::unique_ptr<OverlayModalDialog> dialog)
{
    if (dialog == nullptr)
        return;

    dialog->setVisible (false);
    if (auto* parent = dialog->getParentComponent())
        parent->removeChildComponent (dialog.get());

    // Deleted with the posted message, also when the loop ends without running it.
    std::shared_ptr<OverlayModalDialog> pending (std::move (dialog));
    juce::MessageManager::callAsync ([pending] {});
}

void ModalSlot::show (std::unique_ptr<OverlayModalDialog> dialog, OverlayHost& host)
{
    // A callback may show another dialog and refill the slot, so repeat until it stays empty.
    while (current != nullptr)
    {
        auto previous = std::move (current);
        if (auto callback = previous->onDismiss)
            callback();
        retire (std::move (previous));
    }

    if (dialog == nullptr)
        return;

    current = std::move (dialog);
    current->attachTo (host);
    current->grabKeyboardFocus();
}

void ModalSlot::dismiss (bool skipCallback)
{
    if (current == nullptr)
        return;

    // Emptied before the callback, so a dialog the callback shows stays in place.
    auto previous = std::move (current);
    if (! skipCallback)
        if (auto callback = previous->onDismiss)
            callback();
    retire (std::move (previous));
}

bool ModalSlot::remove (OverlayModalDialog& dialog)
{
    if (current.get() != &dialog)
        return false;

    // Unlike dismiss(), this never runs onDismiss.
    retire (std::move (current));
    return true;
}
