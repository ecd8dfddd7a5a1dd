#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/core/Object.h"
#include "state/locations/FilePath.h"
#include "state/locations/SampleSource.h"

class AudioProcessor;
class CloudFileDownload;
class PreviewVoice;
class DrawableWaitAnimation;

// The rows of one sample-browser list: locations, headers and actions. Paints them, hands out a
// row component per row, turns clicks into a preview, a chosen sample or a chosen location, and
// keeps the favourite folders in the settings file. Message thread only; the one running preview
// reaches the audio thread through the voice dispatcher.
class DirectoryBrowserListModel : public juce::ListBoxModel, public Object
{
public:
    enum Kind
    {
        locationKind = 0,
        headerKind = 1,
        actionKind = 2
    };

    struct Item
    {
        int kind = locationKind;
        FilePath path;
        SampleSource source;
        juce::Image icon;
        juce::String text;
        bool separator = false;
        std::function<void()> action;
        bool favourite = false;
    };

    struct RowLayout
    {
        juce::Rectangle<int> bounds, actionArea, previewArea;
        juce::Rectangle<float> textArea;
    };

    class HeaderComponent;
    class FavoriteLocationComponent;
    class DownloadComponent;

    DirectoryBrowserListModel (std::vector<Item> items, AudioProcessor* processor);
    ~DirectoryBrowserListModel() override;

    juce::String getTypeName() const override { return "DirectoryBrowserListModel"; }

    Nano::Signal<void (const SampleSource&)> sampleChosen;
    Nano::Signal<void (const juce::String&)> locationChosen;
    Nano::Signal<void (DirectoryBrowserListModel&)> contentChanged;

    std::vector<Item> getItems() const { return items; }
    void setItems (std::vector<Item> newItems) { items = std::move (newItems); }

    void showLocationPaths();
    bool isShowingLocationPaths() const noexcept { return locationPaths; }
    void notifyContentChanged() { contentChanged.fire (*this); }

    int getNumRows() override { return (int) items.size(); }
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
    juce::Component* refreshComponentForRow (int row, bool selected, juce::Component* existing) override;
    void listBoxItemClicked (int row, const juce::MouseEvent&) override;
    void backgroundClicked (const juce::MouseEvent&) override;

    // The row's squares and text area; the action square's height is the popup-menu font's.
    static RowLayout getRowLayout (int width, int height);
    static RowLayout getRowLayout (int width, int height, int fontHeight);

    void startPreview (const SampleSource& source);
    std::shared_ptr<PreviewVoice> getCurrentPreview() const { return preview; }
    std::shared_ptr<CloudFileDownload> getRunningDownload() const { return download; }

    // The row whose sample is playing, as painting and the row components see it.
    bool isPreviewing (const Item& item) const;

    juce::Array<juce::File> getFavoriteLocations() const;
    void addFavoriteLocation (const juce::File& folder);
    void removeFavoriteLocation (const juce::String& path);
    void removeFavorite (int row);
    void saveFavoriteLocations (const juce::Array<juce::File>& folders);
    static juce::Array<juce::File> loadFavoriteLocations (juce::PropertiesFile* settings);
    static juce::String favoritesToText (const juce::Array<juce::File>& folders);

    static void drawRemoveFavoriteButton (juce::Graphics&, juce::Rectangle<int> area, bool hovered);

    // The name a row shows: the file or kit-entry name, or the path's last piece.
    static juce::String getDisplayName (const Item& item);
    // The row's own source, else a file source for its path.
    static SampleSource getEffectiveSource (const Item& item);

    // Row builders of the directory browser.
    static Item& addLocationItem (std::vector<Item>& items, const juce::String& path);
    static Item& addHeaderItem (std::vector<Item>& items, const juce::String& text);
    static Item& addActionItem (std::vector<Item>& items, const juce::String& text);

    // The desktop's icon for a folder or a file.
    static juce::Image getSystemIcon (const juce::String& path);
    static juce::Image getSystemIcon (bool isFolder);

    struct SystemIcons
    {
        SystemIcons();
        juce::Image folder, file;
    };

    // Selects the row in the component's list box and hands the click on, as a row would.
    void selectAndForward (juce::Component& rowComponent, int row, const juce::MouseEvent&);

private:
    juce::PropertiesFile* getSettings() const;
    void downloadFinishedThenPreview();
    void downloadFinishedThenChoose();
    static juce::ListBox* findListBox (const juce::MouseEvent&);

    std::vector<Item> items;
    AudioProcessor* processor = nullptr;
    bool locationPaths = false;
    std::shared_ptr<CloudFileDownload> download;
    std::shared_ptr<PreviewVoice> preview;
    juce::SharedResourcePointer<SystemIcons> systemIcons;
};

// A section title; the text is its label's, the row paints only its background.
class DirectoryBrowserListModel::HeaderComponent : public juce::Component, public Object
{
public:
    HeaderComponent();
    juce::String getTypeName() const override { return "HeaderComponent"; }
    void setText (const juce::String& text) { label.setText (text, juce::dontSendNotification); }
    juce::String getText() const { return label.getText(); }
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    juce::Label label;
};

// A favourite folder: its remove button lights while the mouse is over it.
class DirectoryBrowserListModel::FavoriteLocationComponent : public juce::Component, public Object
{
public:
    FavoriteLocationComponent (DirectoryBrowserListModel& model, int row);
    juce::String getTypeName() const override { return "FavoriteLocationComponent"; }
    void setRow (int newRow) { row = newRow; repaint(); }
    int getRow() const noexcept { return row; }
    void paint (juce::Graphics&) override;
    void mouseEnter (const juce::MouseEvent&) override { repaint(); }
    void mouseExit (const juce::MouseEvent&) override { repaint(); }
    void mouseMove (const juce::MouseEvent&) override { repaint(); }
    void mouseDown (const juce::MouseEvent&) override;

private:
    DirectoryBrowserListModel& model;
    int row;
};

// A row whose cloud file is being fetched: a spinner on the action square.
class DirectoryBrowserListModel::DownloadComponent : public juce::Component, public Object
{
public:
    DownloadComponent (DirectoryBrowserListModel& model, int row);
    ~DownloadComponent() override;
    juce::String getTypeName() const override { return "DownloadComponent"; }
    void setRow (int newRow) { row = newRow; repaint(); }
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    DirectoryBrowserListModel& model;
    int row;
    std::unique_ptr<DrawableWaitAnimation> spinner;
};
