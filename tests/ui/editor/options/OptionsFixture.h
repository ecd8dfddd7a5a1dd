#pragma once

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "engine/AudioProcessor.h"
#include "platform/filechooser/FileChooserService.h"
#include "ui/editor/AudioProcessorEditor.h"
#include "ui/toolkit/AlertComponent.h"
#include "ui/toolkit/OverlayModalDialog.h"

#include "../../toolkit/ToolkitFixtures.h"
#include "support/TestEnvironment.h"

namespace vantor::test
{

// Kit commands that the menu runs may ask for a file: the test answers as cancelled, never
// with a real dialog.
struct CancellingFileChooser : FileChooserService
{
    void chooseFileToSave (const SaveRequest&, Answer answer) override { cancel (std::move (answer)); }
    void chooseFileToOpen (const OpenRequest&, Answer answer) override { cancel (std::move (answer)); }
    void chooseFolder (const FolderRequest&, Answer answer) override { cancel (std::move (answer)); }

    static void cancel (Answer answer)
    {
        juce::MessageManager::callAsync ([answer = std::move (answer)] { answer (juce::File()); });
    }

    ScopedOverride installed { *this };
};

// A processor with its editor, and a look at the options menu.
struct OptionsFixture : ::testing::Test
{
    ScopedFakeDesktop desktop { true };
    CancellingFileChooser chooser;
    std::unique_ptr<AudioProcessor> processor = std::make_unique<AudioProcessor> (false, false);
    std::unique_ptr<AudioProcessorEditor> editor;

    ~OptionsFixture() override { close(); }

    AudioProcessorEditor& open()
    {
        close();
        editor.reset (dynamic_cast<AudioProcessorEditor*> (processor->createEditorIfNeeded()));
        return *editor;
    }

    void close()
    {
        if (editor == nullptr)
            return;
        processor->editorBeingDeleted (editor.get());
        editor.reset();
    }

    juce::PropertiesFile& settings() { return processor->getSettings(); }

    // The values on disk, read by a file of their own.
    juce::String onDisk (const juce::String& key)
    {
        juce::PropertiesFile::Options options;
        juce::PropertiesFile file (settings().getFile(), options);
        return file.containsKey (key) ? file.getValue (key) : juce::String ("<absent>");
    }

    // The entries of one level: texts, "-" for separators, a leading "*" when ticked.
    static std::vector<juce::String> entries (const juce::PopupMenu& menu)
    {
        std::vector<juce::String> result;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            result.push_back (item.isSeparator ? juce::String ("-") : (item.isTicked ? "*" : "") + item.text);
        }
        return result;
    }

    // The item with the text on one level, or null.
    static juce::PopupMenu::Item* find (const juce::PopupMenu& menu, const juce::String& text)
    {
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().text == text)
                return &it.getItem();
        return nullptr;
    }

    static const juce::PopupMenu& subMenu (const juce::PopupMenu& menu, const juce::String& text)
    {
        auto* item = find (menu, text);
        EXPECT_TRUE (item != nullptr && item->subMenu != nullptr) << text;
        static const juce::PopupMenu empty;
        return item != nullptr && item->subMenu != nullptr ? *item->subMenu : empty;
    }

    // Runs an entry's action as the menu does once it closed.
    static void choose (const juce::PopupMenu& menu, const juce::String& text)
    {
        auto* item = find (menu, text);
        ASSERT_NE (item, nullptr) << text;
        ASSERT_TRUE (item->action != nullptr) << text;
        item->action();
    }

    // The labels of the alert the editor shows, each followed by "|"; empty without one.
    juce::String alertText() const
    {
        auto* dialog = editor->getModalDialog();
        auto* alert = dialog != nullptr ? dynamic_cast<AlertComponent*> (dialog->getPanel()) : nullptr;
        juce::String text;
        if (alert != nullptr)
            for (auto* child : alert->getChildren())
                if (auto* label = dynamic_cast<juce::Label*> (child))
                    text << label->getText() << "|";
        return text;
    }

    juce::PopupMenu build (bool altHeld = false) { return editor->getOptionsMenu().build (altHeld); }
};

} // namespace vantor::test
