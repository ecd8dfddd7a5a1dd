/*
 * Drives the real message box on an X display: each test shows one, finds its window among JUCE's
 * desktop components, clicks a button and checks the pair handed to the callback, the button's
 * index and the toggle's state. The box answers later through the message loop, so the tests pump
 * it between steps. The window manager atoms have to be provided before anything opens JUCE's
 * display.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>

#include "platform/messagebox/NativeMessageBox.h"
#include "support/TestEnvironment.h"

using vantor::test::pumpFor;
using vantor::test::pumpUntil;

namespace
{
// Xvfb runs no window manager, so the atoms JUCE looks up only "if they exist" are missing and
// a plug-in build (which installs no X error handler) dies on the first window. A window manager
// would have made them: make them here, before JUCE opens its display, and keep them alive.
void provideWindowManagerAtoms()
{
    // A static initialiser, so this happens once per process however many tests call it. The
    // connection is never closed, because an X server may reset and forget its atoms when its last
    // client leaves.
    static void* display = [] () -> void* {
        void* x11 = ::dlopen ("libX11.so.6", RTLD_NOW);
        // Without the library, or without a display further down, nothing is interned and the
        // result is null; the tests then go on regardless.
        if (x11 == nullptr)
            return nullptr;
        using Open = void* (*) (const char*);
        using Intern = unsigned long (*) (void*, const char*, int);
        auto open = reinterpret_cast<Open> (::dlsym (x11, "XOpenDisplay"));
        auto intern = reinterpret_cast<Intern> (::dlsym (x11, "XInternAtom"));
        void* d = open != nullptr ? open (nullptr) : nullptr;
        // The final 0 is XInternAtom's only_if_exists flag: false creates a missing atom instead
        // of just looking it up.
        if (d != nullptr && intern != nullptr)
            for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                                      "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
                                      "_NET_WM_STATE_FULLSCREEN", "_NET_FRAME_EXTENTS", "_NET_WORKAREA", "_MOTIF_WM_HINTS",
                                      "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_COMBO", "_NET_WM_ALLOWED_ACTIONS",
                                      "_KDE_NET_WM_WINDOW_TYPE_OVERRIDE", "KWM_WIN_DECORATION", "_WIN_HINTS" })
                intern (d, name, 0);
        return d;
    }();
    juce::ignoreUnused (display);
}

// Gives the first visible alert window, or null. The tests use it both to wait for the box and to
// see that it has closed, so another visible alert window would confuse them.
juce::AlertWindow* findBox()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* w = dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i)); w != nullptr && w->isVisible())
            return w;
    return nullptr;
}

// Searches direct children only and compares the whole text; null when no button matches.
juce::TextButton* findButton (juce::Component& parent, const juce::String& text)
{
    for (auto* child : parent.getChildren())
        if (auto* b = dynamic_cast<juce::TextButton*> (child); b != nullptr && b->getButtonText() == text)
            return b;
    return nullptr;
}

// Two buttons and a toggle that starts ticked, so the answer must carry both a non-zero index and
// a true to be right.
ExtendedMessageBoxOptions question()
{
    return ExtendedMessageBoxOptions (juce::MessageBoxOptions()
                                          .withIconType (juce::MessageBoxIconType::InfoIcon)
                                          .withTitle ("Samples Missing - Vantor - Drums")
                                          .withMessage ("The sample kick.wav could not be found at its previous location.\n\n"
                                                        "We've located it at /home/user/Backup/kick.wav. Should we update its location?")
                                          .withButton ("Update")
                                          .withButton ("Later"))
        .withShowToggle (true)
        .withToggleState (true);
}
} // namespace

TEST (NativeMessageBox, ShowsItsQuestionAndAnswersOnceFromAButton)
{
    provideWindowManagerAtoms();
    std::vector<std::pair<int, bool>> answers;
    // The callback holds answers by reference, so the box has to be answered before the test's
    // locals go away.
    NativeMessageBox::show (question(), [&] (int button, bool checked) { answers.push_back ({ button, checked }); });
    ASSERT_TRUE (pumpUntil ([] { return findBox() != nullptr; }));
    auto* box = findBox();

    EXPECT_EQ (box->getName(), "Samples Missing - Vantor - Drums");
    auto* update = findButton (*box, "Update");
    auto* later = findButton (*box, "Later");
    ASSERT_NE (update, nullptr);
    ASSERT_NE (later, nullptr);
    // Buttons stand from left to right in the order they were added.
    EXPECT_LT (update->getX(), later->getX());
    // The toggle is the box's only custom component, which is why index 0 finds it.
    ASSERT_EQ (box->getNumCustomComponents(), 1);
    auto* toggle = dynamic_cast<juce::ToggleButton*> (box->getCustomComponent (0));
    ASSERT_NE (toggle, nullptr);
    EXPECT_EQ (toggle->getButtonText(), "Don't ask again");
    EXPECT_TRUE (toggle->getToggleState());

    // Pictures at both scales, for the record.
    const auto artefacts = juce::File (VANTOR_BUILD_DIR).getChildFile ("artefacts");
    artefacts.createDirectory();
    for (const float scale : { 1.0f, 2.0f })
    {
        const auto image = box->createComponentSnapshot (box->getLocalBounds(), true, scale);
        const auto file = artefacts.getChildFile ("NativeMessageBox@" + juce::String ((int) scale) + "x.png");
        // FileOutputStream appends to an existing file, so a picture from an earlier run must go
        // first.
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
    }

    // Escape and the window's close button leave it open.
    auto* component = static_cast<juce::Component*> (box);
    component->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    component->userTriedToCloseWindow();
    // Leaves time for a delayed close or answer to show itself before checking that neither came.
    pumpFor (100);
    EXPECT_TRUE (answers.empty());
    EXPECT_EQ (findBox(), box);

    // triggerClick only posts the click, so the answer arrives while pumping.
    later->triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return ! answers.empty(); }));
    // Pumps on after the first answer so that a second one would be caught by the size check.
    pumpFor (100);
    ASSERT_EQ (answers.size(), 1u);
    // "Later" was added second, so its index is 1; true is the toggle's starting state, which
    // nothing changed.
    EXPECT_EQ (answers[0], std::make_pair (1, true));
    EXPECT_EQ (findBox(), nullptr);
}

TEST (NativeMessageBox, ALoneOkAnswersZeroAndNoToggleReportsFalse)
{
    provideWindowManagerAtoms();
    std::vector<std::pair<int, bool>> answers;
    // No button is named here, and the box supplies an "OK" by itself, answering with index 0.
    NativeMessageBox::show (ExtendedMessageBoxOptions (juce::MessageBoxOptions().withTitle ("T").withMessage ("M")),
                            [&] (int button, bool checked) { answers.push_back ({ button, checked }); });
    ASSERT_TRUE (pumpUntil ([] { return findBox() != nullptr; }));
    auto* box = findBox();
    EXPECT_EQ (box->getNumCustomComponents(), 0);
    auto* ok = findButton (*box, "OK");
    ASSERT_NE (ok, nullptr);
    ok->triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return ! answers.empty(); }));
    EXPECT_EQ (answers[0], std::make_pair (0, false));
}
