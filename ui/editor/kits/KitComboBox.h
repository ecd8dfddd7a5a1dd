#pragma once

#include <memory>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/toolkit/ComboBox.h"

class AudioProcessor;
class Kit;

// The kit chooser at the top of the editor: closed, the kit's name and a small arrow; opened, a
// list rebuilt from disk and the kit library each time. It only reports what was picked.
class KitComboBox : public ComboBox
{
public:
    static constexpr int newKitId = 1;
    static constexpr int openKitId = 2;
    static constexpr int maxRecentKits = 5;

    explicit KitComboBox (AudioProcessor& processor);
    ~KitComboBox() override;

    juce::String getTypeName() const override { return "KitComboBox"; }

    Nano::Signal<void()> newKitRequested;
    Nano::Signal<void()> openKitRequested;
    Nano::Signal<void (std::shared_ptr<Kit>)> kitChosen;

    void setEdited (bool edited);
    bool isEdited() const { return edited; }

    // The popup's items and kit entries as they would be shown now.
    void rebuildItems();
    const std::vector<std::shared_ptr<Kit>>& getKitEntries() const { return kitEntries; }

    void handleItemChosen (int index);

    // Natural, case-insensitive order of kit names ("kit 2" before "Kit 10").
    static bool compareKitNames (const std::shared_ptr<Kit>& a, const std::shared_ptr<Kit>& b);

    // Path of the kit the state names: its "ref" file, else the library kit of its "label".
    juce::String getCurrentKitPath() const;

    void paint (juce::Graphics&) override;
    void showPopup() override;

    // One kit or command row of the popup.
    class KitItemComponent : public juce::PopupMenu::CustomComponent, public Object
    {
    public:
        enum Mark { notCurrent = 0, current = 1, currentEdited = 2 };

        KitItemComponent (const juce::String& text, const juce::String& creator, int mark);
        juce::String getTypeName() const override { return "KitItemComponent"; }

        void paint (juce::Graphics&) override;
        void getIdealSize (int& idealWidth, int& idealHeight) override;

        const juce::String& getText() const { return text; }
        const juce::String& getCreator() const { return creator; }
        int getMark() const { return mark; }

    private:
        juce::String text, creator;
        int mark;
    };

    // The "USER KITS" heading: a click opens the folder and leaves the popup open.
    class UserKitHeaderComponent : public juce::PopupMenu::CustomComponent, public Object
    {
    public:
        UserKitHeaderComponent();
        juce::String getTypeName() const override { return "UserKitHeaderComponent"; }

        void paint (juce::Graphics&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void getIdealSize (int& idealWidth, int& idealHeight) override;

    private:
        std::unique_ptr<juce::Drawable> icon;
    };

private:
    void addKitItem (int itemId, std::shared_ptr<Kit> kit, const juce::String& currentKitPath);

    AudioProcessor& processor;
    bool edited = false;
    std::vector<std::shared_ptr<Kit>> kitEntries;
};
