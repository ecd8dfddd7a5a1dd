/*
 * Tests DirectoryLabel first by itself and then inside a real editor: the folder name it derives
 * from a path, and the browser overlay it opens on a press. The fixture supplies the look, a small
 * folder tree on disk and the processor. The second test is one sequence on a single label, so
 * each step relies on the state left by the one before: pressed outside an editor, pressed inside
 * it, a choice made, pressed again, destroyed with the overlay open.
 */
#include "engine/AudioProcessor.h"
#include "ui/browser/DirectoryLabel.h"
#include "ui/editor/AudioProcessorEditor.h"
#include "ui/toolkit/ColourIds.h"

#include "BrowserFixtures.h"

#include <gtest/gtest.h>

namespace
{

using vantor::test::pumpFor;
using vantor::test::pumpUntil;

// The point (190, 10) lies within the 200 by 22 bounds the label gets below. The event is passed
// straight to the handlers, so no hit test runs first.
juce::MouseEvent eventOn (juce::Component& c)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), { 190.0f, 10.0f }, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, { 190.0f, 10.0f }, now, 1,
             false };
}

struct FolderLabel : ::testing::Test
{
    FolderLabel()
    {
        vantor::test::tolerateXErrors();
        processor.getSettings().setValue ("desktopLayout", "grid");
        vantor::test::makeTree (folder.get(), { "S/Drums/kick.wav" });
    }

    vantor::test::ScopedBrowserLook look;
    vantor::test::ScopedTempFolder folder;
    // Declared last, so it is destroyed first, while the folder and the look still exist.
    AudioProcessor processor { false, false };
};

TEST_F (FolderLabel, ShowsTheFolderOfAPath)
{
    struct Case
    {
        juce::String path;
        juce::String text;
    };
    // The tree holds only S/Drums/kick.wav. A folder gives its own name, a file its parent's, and
    // the missing S/Gone/snare.wav still gives "Gone".
    const std::vector<Case> cases {
        { (folder / "S/Drums").getFullPathName(), "Drums" },
        { (folder / "S/Drums/kick.wav").getFullPathName(), "Drums" },
        { (folder / "S/Gone/snare.wav").getFullPathName(), "Gone" },
        { {}, {} },
    };
    DirectoryLabel label;
    label.setBounds (0, 0, 200, 22);
    EXPECT_EQ (label.getStyle(), OSDPopupMenuButton::disclosureChevron);
    for (const auto& c : cases)
    {
        label.setPath (c.path);
        EXPECT_EQ (label.getText(), c.text) << c.path;
        EXPECT_EQ (label.getPath(), c.path);
    }
}

TEST_F (FolderLabel, OpensItsBrowserKeepsTheHighlightWhileItShowsAndOwnsIt)
{
    std::unique_ptr<AudioProcessorEditor> editor (dynamic_cast<AudioProcessorEditor*> (processor.createEditorIfNeeded()));
    editor->addToDesktop (0);
    editor->setVisible (true);

    auto label = std::make_unique<DirectoryLabel>();
    std::vector<SampleSource> chosen;
    label->sampleChosen.connect ([&] (const SampleSource& s) { chosen.push_back (s); });

    // Outside an editor a press does nothing.
    label->setBounds (0, 0, 200, 22);
    label->setPath ((folder / "S/Drums/kick.wav").getFullPathName());
    label->mouseDown (eventOn (*label));
    EXPECT_EQ (label->getPresenter().getOverlay(), nullptr);

    editor->getContentComponent().addAndMakeVisible (*label);
    const auto plain = label->findColour (juce::Label::textColourId);
    const auto highlight = label->findColour (OSDPopupMenuButtonHighlightTextColourId);
    // With equal colours the checks below would pass whatever the label did.
    ASSERT_NE (plain, highlight);
    EXPECT_EQ (label->getTextColour(), plain);

    label->mouseDown (eventOn (*label));
    auto* overlay = label->getPresenter().getOverlay();
    ASSERT_NE (overlay, nullptr);
    EXPECT_EQ (overlay->getEditor(), editor.get());
    EXPECT_TRUE (label->isActive());
    label->mouseExit (eventOn (*label));
    EXPECT_EQ (label->getTextColour(), highlight);

    // The choice comes back through the label; the colour returns once the browser closed.
    overlay->getBrowser().sampleChosen.fire (SampleSource (FilePath (folder / "S/Drums/kick.wav")));
    ASSERT_TRUE (pumpUntil ([&] { return chosen.size() == 1; }));
    EXPECT_EQ (chosen[0], SampleSource (FilePath (folder / "S/Drums/kick.wav")));
    EXPECT_FALSE (label->isActive());
    EXPECT_EQ (label->getTextColour(), plain);

    // Destroying the label takes a browser it still shows with it.
    label->mouseDown (eventOn (*label));
    // A SafePointer turns null when its component is deleted, so it can still be read after the
    // reset, where a raw pointer would dangle.
    juce::Component::SafePointer<juce::Component> open (label->getPresenter().getOverlay());
    ASSERT_NE (open.getComponent(), nullptr);
    label.reset();
    EXPECT_EQ (open.getComponent(), nullptr);
    pumpFor (50);

    // Has to run before the unique_ptr deletes the editor: JUCE asserts in the editor's destructor
    // that the processor no longer holds it as the active one.
    processor.editorBeingDeleted (editor.get());
}

} // namespace
