#include "ui/editor/kits/KitComboBox.h"

#include "state/document/StateIdentifiers.h"

#include "KitEditorFixture.h"
#include "support/ScreenshotFile.h"

using vantor::test::writePng;

using namespace vantor::test;
namespace ids = StateIdentifiers;

namespace
{
juce::Component* openPopupWindow (juce::Component& editor)
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* c = desktop.getComponent (i); c != &editor && c->isShowing() && c->getWidth() > 50)
            return c;
    return nullptr;
}

// Opaque pixels of the colour, roughly.
int countNear (const juce::Image& image, juce::Colour colour)
{
    int n = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            if (std::abs (p.getRed() - colour.getRed()) < 24 && std::abs (p.getGreen() - colour.getGreen()) < 24
                && std::abs (p.getBlue() - colour.getBlue()) < 24)
                ++n;
        }
    return n;
}
} // namespace

TEST_F (KitEditorTest, ScreenshotsOfTheKitChooserClosedAndOpen)
{
    tolerateXErrors();
    writeTestKit (factoryFolder().getChildFile ("Deep House.vantor"), 2, "Studio North");
    writeTestKit (userKits().getChildFile ("My Kit 2.vantor"), 3);
    writeTestKit (userKits().getChildFile ("My Kit 10.vantor"), 4);
    const auto other = elsewhere / "Live Set.vantor";
    writeTestKit (other, 5);
    auto recents = PersistentRecentFilesList::createForKits();
    recents->addFile (other);
    recents->save();

    open();
    ASSERT_TRUE (commands().loadKit (libraryKit ("Verir 808")));
    waitLoaded();
    unsaved().setModified (true);

    for (float scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        editor->setSize ((int) (752 * scale), (int) (450 * scale));
        editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        editor->setVisible (true);
        pumpFor (100);

        auto& chooser = editor->getKitComboBox();
        // From the editor, which paints the background and holds the content scaled.
        const auto area = editor->getLocalArea (&editor->getContentComponent(), chooser.getBoundsInParent().expanded (6));
        const auto closed = editor->createComponentSnapshot (area, true, 1.0f);
        writePng (closed, "kit-chooser-closed-" + juce::String ((int) scale) + "x.png");
        // The light text of the dark scheme shows the title.
        EXPECT_GT (countNear (closed, chooser.findColour (juce::Label::textColourId)), 20 * scale * scale);

        // Taken as soon as it is there: without a window manager the popup may not keep the focus.
        juce::Image shown;
        int popupHeight = 0;
        chooser.showPopup();
        ASSERT_TRUE (pumpUntil ([&] {
            auto* popup = openPopupWindow (*editor);
            if (popup == nullptr)
                return false;
            shown = popup->createComponentSnapshot (popup->getLocalBounds(), true, scale);
            popupHeight = popup->getHeight();
            return true;
        }, 3000));
        writePng (shown, "kit-chooser-open-" + juce::String ((int) scale) + "x.png");
        // Seven kit and command rows of 20 and the user-kit header of 30 fit in the window.
        EXPECT_GE (popupHeight, 7 * 20 + 30);

        chooser.hidePopup();
        juce::PopupMenu::dismissAllActiveMenus();
        pumpFor (100);
        editor->removeFromDesktop();
    }
}
