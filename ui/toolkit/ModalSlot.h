#pragma once

#include <memory>

#include "ui/toolkit/OverlayModalDialog.h"

// The host's modal slot: at most one overlay. A dialog leaves the slot before its dismiss
// callback runs, so every callback runs at most once and may show the next dialog. The slot
// changes at once; a dialog that left it is hidden at once and deleted on the next turn of the
// message loop, because its own button handler may still be running.
class ModalSlot
{
public:
    ModalSlot() = default;
    // The dialog goes without its callback.
    ~ModalSlot();

    void show (std::unique_ptr<OverlayModalDialog> dialog, OverlayHost& host);
    void dismiss (bool skipCallback);
    // Takes this dialog out without its callback, only while it is the one in the slot.
    bool remove (OverlayModalDialog& dialog);

    OverlayModalDialog* get() const noexcept { return current.get(); }

private:
    static void retire (std::unique_ptr<OverlayModalDialog> dialog);

    std::unique_ptr<OverlayModalDialog> current;
};
