#pragma once

#include <deque>
#include <memory>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/core/Object.h"
#include "state/locations/SampleSource.h"
#include "ui/browser/DirectoryBrowserListModel.h"
#include "ui/toolkit/DrawableButton.h"
#include "ui/toolkit/Label.h"

class AudioProcessor;
class SampledSound;
class UIProcessingThreadPool;

// The sample browser panel: one list at a time (locations, a folder, a kit's pads, or the
// candidates for a missing sample), sliding between levels, with a history that keeps each
// level's scroll position. Reports the chosen sample, or an empty source when it closes without one.
class DirectoryBrowser : public juce::Component, public juce::ChangeListener, public Object
{
public:
    static constexpr int slideMs = 100;

    class ListBox : public juce::ListBox, public Object
    {
    public:
        static constexpr int defaultRowHeight = 26;

        ListBox();
        juce::String getTypeName() const override { return "ListBox"; }
        // Row height and the viewport's single steps follow each other.
        void setRowHeightAndSteps (int height);
    };

    DirectoryBrowser (const juce::String& startFolder, AudioProcessor* processor, std::shared_ptr<SampledSound> sound);
    ~DirectoryBrowser() override;

    juce::String getTypeName() const override { return "DirectoryBrowser"; }

    Nano::Signal<void (const SampleSource&)> sampleChosen;

    void showModel (std::unique_ptr<DirectoryBrowserListModel> model, bool fromLeft, int scrollY);
    void pushFolder (const juce::String& path);
    void goBack();
    void chooseFavoriteFolder();

    juce::String getTitle() const;
    std::unique_ptr<DirectoryBrowserListModel> createLocationsModel();
    std::unique_ptr<DirectoryBrowserListModel> createFolderModel (const juce::String& path);
    std::unique_ptr<DirectoryBrowserListModel> createIdenticalSamplesModel();

    // A folder's rows, listed on the UI pool; a kit file's pads, read at once.
    void showFolder (const juce::String& path, bool fromLeft, int scrollY);
    bool isListing() const noexcept { return listingModel != nullptr; }

    struct FolderEntry
    {
        juce::String path;
        bool folder = false;
    };
    // The entries a folder level lists: sub-folders, audio files and kit files, hidden ones left out.
    static std::vector<FolderEntry> listFolder (const juce::String& path);
    static std::vector<FolderEntry> listFolder (const juce::String& path, const juce::String& wildcard);
    static juce::String getFolderWildcard();

    // At most 5 existing folders of the recent sample folders list, newest first.
    static std::vector<juce::String> getRecentSampleFolders();
    // The file-system root and the mounted volumes, by name.
    static std::vector<juce::File> getVolumeRoots();

    void paint (juce::Graphics&) override;
    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    // The list on screen and the one sliding in (null when no slide runs).
    ListBox& getCurrentListBox() { return *currentList; }
    DirectoryBrowserListModel& getCurrentModel() { return *currentModel; }
    ListBox* getIncomingListBox() { return incomingList.get(); }
    bool isSliding() const noexcept { return incomingList != nullptr; }
    DrawableButton& getBackButton() { return backButton; }
    DrawableButton& getCloseButton() { return closeButton; }
    Label& getTitleLabel() { return titleLabel; }
    const std::deque<juce::String>& getFolderHistory() const { return folderHistory; }

private:
    void connectModel (DirectoryBrowserListModel& model);
    void modelContentChanged (DirectoryBrowserListModel& model);
    void finishSlide();
    void listingArrived (int generation, const std::vector<FolderEntry>& entries, int scrollY);
    static void scrollListTo (ListBox& box, int rows, int scrollY);
    void setLevelTitle (const juce::String& text, bool bold);
    bool startFolderExists() const;
    juce::Image makeAddLocationIcon() const;

    // Kept for the browser's lifetime, so every row of every level shares two images.
    juce::SharedResourcePointer<DirectoryBrowserListModel::SystemIcons> systemIcons;
    juce::String startFolder;
    AudioProcessor* processor = nullptr;
    std::shared_ptr<SampledSound> sound;

    DrawableButton backButton { {} };
    Label titleLabel;
    DrawableButton closeButton { {} };

    std::unique_ptr<ListBox> currentList;
    std::unique_ptr<ListBox> incomingList;
    std::unique_ptr<DirectoryBrowserListModel> currentModel;
    std::unique_ptr<DirectoryBrowserListModel> incomingModel;

    UIProcessingThreadPool* pool = nullptr;
    DirectoryBrowserListModel* listingModel = nullptr;
    int levelGeneration = 0;

    std::deque<juce::String> folderHistory;
    std::deque<int> scrollHistory;
    juce::ComponentAnimator slideAnimator;
};
