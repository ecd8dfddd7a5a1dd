/*
 * Builds the two alert panels and hands them to the caller, who owns them. The buttons' callbacks
 * hold shared pointers to whatever they need later, so the answer, the tick box and the file list
 * stay valid for as long as the callbacks do. Closing the unsaved-changes panel and pressing its
 * button share one answer object, and whichever comes first decides.
 */
#include "ui/editor/kits/KitPrompts.h"

#include "ui/toolkit/AlertComponent.h"
#include "ui/toolkit/FileListModel.h"

namespace
{
// A question closes in several ways, some of which follow others (a panel that replaces it
// dismisses it after its button ran): the answer is given once.
class AnswerOnce
{
public:
    explicit AnswerOnce (std::function<void (bool)> a) : answer (std::move (a)) {}

    void give (bool value)
    {
        if (! answer)
            return;
        // The callback leaves the member before it runs, so a dismissal it triggers itself finds
        // nothing left to answer. The explicit null is needed because a moved-from std::function
        // isn't guaranteed to be empty.
        auto pending = std::move (answer);
        answer = nullptr;
        pending (value);
    }

private:
    std::function<void (bool)> answer;
};

// The list box with the model and header it shows, kept together for the panel's life.
class FileList : public juce::Component
{
public:
    explicit FileList (const juce::Array<juce::File>& files)
    {
        for (const auto& f : files)
            model.addFile (f);

        auto* header = new juce::TableHeaderComponent();
        header->addColumn (TRANS ("Modified Samples"), 1, 451, 30, -1, juce::TableHeaderComponent::visible);
        header->setSize (KitPrompts::listWidth, 20);
        list.setHeaderComponent (std::unique_ptr<juce::Component> (header));
        list.setModel (&model);
        list.setRowHeight (KitPrompts::listRowHeight);
        list.setOutlineThickness (1);
        addAndMakeVisible (list);
        // Comes last because it triggers resized(), which lays out the list. The height set here
        // is what the prompt later reserves for the panel.
        setSize (KitPrompts::listWidth, KitPrompts::modifiedSamplesListHeight (files.size()));
    }

    ~FileList() override { list.setModel (nullptr); }

    void resized() override { list.setBounds (getLocalBounds()); }
    juce::ListBox& getList() { return list; }

private:
    // Declared before the list, so it is destroyed after the list that points to it.
    FileListModel model { this };
    juce::ListBox list;
};
} // namespace

std::unique_ptr<AlertComponent> KitPrompts::makeUnsavedChangesPrompt (juce::PropertiesFile& settings,
                                                                    std::function<void (bool)> answer)
{
    auto once = std::make_shared<AnswerOnce> (std::move (answer));
    auto alert = std::make_unique<AlertComponent> (
        TRANS ("Unsaved changes"),
        TRANS ("You've made changes to the current kit. Loading a new kit will destroy those changes. Are you sure you want to proceed?"));

    auto dontShow = std::make_shared<juce::ToggleButton> (TRANS ("Don't show again"));
    alert->addCustomComponent (dontShow, 24);
    alert->setDismissButtonText (TRANS ("Cancel"));
    alert->setOnDismiss ([once] { once->give (false); });

    // The settings file belongs to the processor, which outlives every editor and its panels.
    auto* file = &settings;
    alert->addButton (TRANS ("Change Kit"), [once, dontShow, file] {
        if (dontShow->getToggleState())
        {
            // Stored before the answer is given, since the answer may start the kit change
            // straight away.
            file->setValue (showKitChangeAlertKey, juce::String());
            file->save();
        }
        once->give (true);
    });
    return alert;
}

int KitPrompts::modifiedSamplesListHeight (int rows)
{
    // The extra row is the header. Two files give 22 * 3 + 1 = 67 pixels; four would give 111, so
    // from there on the height stays at 100 and the rows scroll.
    return juce::jmin (listRowHeight * (rows + 1) + 1, listMaxHeight);
}

std::unique_ptr<AlertComponent> KitPrompts::makeModifiedSamplesPrompt (const juce::Array<juce::File>& files,
                                                                     std::function<void()> reExport)
{
    auto alert = std::make_unique<AlertComponent> (
        TRANS ("Samples in this kit have been edited"),
        TRANS ("The kit file needs to be re-exported to reflect the new file sizes and metadata."));

    auto list = std::make_shared<FileList> (files);
    alert->addCustomComponent (list, list->getHeight());
    alert->setDismissButtonText (TRANS ("Later"));
    // An empty callback is accepted: the button then runs nothing.
    alert->addButton (TRANS ("Re-Export"), [list, reExport = std::move (reExport)] {
        if (reExport)
            reExport();
    });
    return alert;
}
