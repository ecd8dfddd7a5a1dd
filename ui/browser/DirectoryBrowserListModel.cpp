/*
 * Supplies the rows of a browser list: paints them, chooses the component placed over a row, and
 * turns clicks into signals, previews, downloads or changes to the favourites. Painting and click
 * handling share getRowLayout, so the squares that react are the ones drawn. Clicks reach
 * listBoxItemClicked from the list itself or from a row component through selectAndForward. The
 * running preview and download belong to the model and not to a row; rows are matched to them by
 * source or path, and notifyContentChanged has the row components chosen again. Favourites are
 * read from and written to the settings as XML text at each use.
 */
#include "ui/browser/DirectoryBrowserListModel.h"

#include "engine/AudioProcessor.h"
#include "engine/voices/PreviewVoice.h"
#include "engine/voices/VoiceDispatcher.h"
#include "samples/CloudFileDownload.h"
#include "state/locations/PathHelpers.h"
#include "ui/browser/BrowserHoverComponent.h"
#include "ui/browser/BrowserPreviewComponent.h"
#include "ui/editor/CachedTextLayout.h"
#include "ui/toolkit/ColourIds.h"
#include "ui/toolkit/DrawableWaitAnimation.h"
#include "ui/toolkit/IconLoader.h"

namespace
{
const juce::String favoritesKey = "favoriteLocations";
constexpr int systemIconSize = 32;

// The same font the rows are painted with by default, so the action area follows the
// look-and-feel's popup text height.
int popupFontHeight()
{
    return juce::roundToInt (juce::LookAndFeel::getDefaultLookAndFeel().getPopupMenuFont().getHeight());
}

// Text without the separator comes back whole, and text that ends in it gives an empty string: a/b
// gives b, b gives b, and / gives nothing.
juce::String lastPiece (const juce::String& text, juce::juce_wchar separator)
{
    return text.fromLastOccurrenceOf (juce::String::charToString (separator), false, false);
}

// A small icon is centred and not enlarged; a missing icon or an empty area draws nothing.
void drawIconWithin (juce::Graphics& g, const juce::Drawable* icon, juce::Rectangle<int> area, float opacity)
{
    if (icon != nullptr && ! area.isEmpty())
        icon->drawWithin (g, area.toFloat(), juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, opacity);
}
} // namespace

// A null drawable gives a fully transparent image, so the result is a valid image either way.
static juce::Image renderIcon (const juce::Drawable* drawable)
{
    juce::Image image (juce::Image::ARGB, systemIconSize, systemIconSize, true);
    if (drawable != nullptr)
    {
        juce::Graphics g (image);
        drawable->drawWithin (g, juce::Rectangle<float> (0.0f, 0.0f, (float) systemIconSize, (float) systemIconSize),
                              juce::RectanglePlacement::centred, 1.0f);
    }
    return image;
}

DirectoryBrowserListModel::SystemIcons::SystemIcons()
{
    // The desktop offers no icon per file here: the look-and-feel's folder and document images.
    auto& lf = juce::LookAndFeel::getDefaultLookAndFeel();
    // Rendered once per shared instance. Images are reference-counted, so rows that copy them
    // share the pixels.
    folder = renderIcon (lf.getDefaultFolderImage());
    file = renderIcon (lf.getDefaultDocumentFileImage());
}

DirectoryBrowserListModel::DirectoryBrowserListModel (std::vector<Item> newItems, AudioProcessor* owner)
    : items (std::move (newItems)), processor (owner)
{
}

DirectoryBrowserListModel::~DirectoryBrowserListModel()
{
    // A preview still sounding must be stopped here: dropping the model's reference may not end it
    // when something else holds it too.
    if (preview != nullptr)
        preview->stop();
    preview.reset();
    download.reset();
}

void DirectoryBrowserListModel::showLocationPaths()
{
    locationPaths = true;
    notifyContentChanged();
}

juce::PropertiesFile* DirectoryBrowserListModel::getSettings() const
{
    // Null without a processor. Loading then gives an empty list and saving does nothing.
    return processor != nullptr ? &processor->getSettings() : nullptr;
}

//==============================================================================
DirectoryBrowserListModel::RowLayout DirectoryBrowserListModel::getRowLayout (int width, int height)
{
    return getRowLayout (width, height, popupFontHeight());
}

// Cuts the row from both sides, with each cut limited to the width left. At 200 by 26 with a font
// height of 14, the right 25 px column shrinks by 4 to give an action area at 179, 6 of 17 by 14.
// The preview area is then at 4, 1 with 23 by 24, and the text runs from 30 to 173.
DirectoryBrowserListModel::RowLayout DirectoryBrowserListModel::getRowLayout (int width, int height, int fontHeight)
{
    width = juce::jmax (0, width);
    height = juce::jmax (0, height);

    RowLayout layout;
    layout.bounds = { 0, 0, width, height };

    auto rest = layout.bounds;
    auto action = rest.removeFromRight (juce::jmin (width, juce::jmax (0, height - 1))).reduced (4);
    const int f = juce::jmax (0, fontHeight);
    // The area takes the font's height and is centred in the column, so an icon there is about as
    // tall as the text.
    layout.actionArea = { action.getX(), action.getY() + (action.getHeight() - f) / 2, action.getWidth(), f };

    rest.removeFromRight (juce::jmin (2, rest.getWidth()));
    rest.removeFromLeft (juce::jmin (2, rest.getWidth()));

    auto previewColumn = rest.removeFromLeft (juce::jmin (rest.getWidth(), juce::jmax (0, height - 1)));
    previewColumn.removeFromLeft (juce::jmin (2, previewColumn.getWidth()));
    layout.previewArea = { previewColumn.getX(), 1, previewColumn.getWidth(), juce::jmax (0, height - 2) };

    rest.removeFromLeft (juce::jmin (3, rest.getWidth()));
    layout.textArea = rest.toFloat();
    return layout;
}

//==============================================================================
juce::String DirectoryBrowserListModel::getDisplayName (const Item& item)
{
    // A valid source wins over the path. For a sample inside a kit the name comes from its entry,
    // whose pieces are separated by a slash on each platform.
    if (item.source.isValid())
    {
        const auto name = item.source.isFile() ? lastPiece (item.source.getFilePath().path, juce::File::getSeparatorChar())
                                               : item.source.getEntry();
        return lastPiece (name, '/');
    }
    const auto name = lastPiece (item.path.path, juce::File::getSeparatorChar());
    // The file-system root has no last piece: it shows as itself.
    return name.isEmpty() ? item.path.path : name;
}

// Gives path rows and source rows one common form, so that they can be compared with the preview's
// source.
SampleSource DirectoryBrowserListModel::getEffectiveSource (const Item& item)
{
    if (item.source.isValid())
        return item.source;
    return SampleSource (FilePath (item.path.path));
}

// Compares sources and not row numbers, so the match holds when rows are added or removed while
// the preview plays.
bool DirectoryBrowserListModel::isPreviewing (const Item& item) const
{
    return preview != nullptr && preview->isPlaying() && preview->getSource() == getEffectiveSource (item);
}

void DirectoryBrowserListModel::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    auto& lf = juce::LookAndFeel::getDefaultLookAndFeel();
    // The background is filled before the row is checked, so list space past the last row has the
    // same colour.
    g.fillAll (lf.findColour (DirectoryBrowserTouchItemColourId));
    if (row < 0 || row >= (int) items.size())
        return;

    const auto& item = items[(size_t) row];
    // The text and line of a header are drawn by its HeaderComponent.
    if (item.kind == headerKind)
        return;

    if (item.separator)
    {
        g.setColour (lf.findColour (DirectoryBrowserSeperatorColourId));
        g.fillRect (0, 0, width, 1);
    }

    const auto name = getDisplayName (item);
    // Action rows are not highlighted: they act like buttons and a selection means nothing for
    // them.
    if (selected && item.kind != actionKind)
        g.fillAll (lf.findColour (juce::PopupMenu::highlightedBackgroundColourId));

    const auto font = lf.getPopupMenuFont().withHeight (14.0f);
    const auto layout = getRowLayout (width, height);

    // The two share one area, so a favourite shows its remove button in place of the arrow that
    // marks a folder or kit.
    if (item.favourite)
        drawRemoveFavoriteButton (g, layout.actionArea, false);
    else if (item.path.isFolderOrKitFile())
        drawIconWithin (g, IconLoader::get ("BrowseChild.svg").get(), layout.actionArea, 1.0f);

    // The cloud is left out for the file being downloaded, because that row's DownloadComponent
    // puts its spinner in the same area.
    if (item.path.needsDownload && ! (download != nullptr && download->sourcePath == item.path.path))
        drawIconWithin (g, IconLoader::getColoured (IconLoader::IconSpec ("CloudDownload.svg").withColour (lf.findColour (IOSActionColourId))).get(),
                        layout.actionArea, 1.0f);

    const auto source = getEffectiveSource (item);
    auto nameArea = layout.textArea;
    if (locationPaths && source.isValid())
    {
        // With paths shown, both lines run to the right edge of the action area. The upper half
        // holds the name, and what removeFromTop leaves in lines holds the path: a 35 px row gives
        // 17.5 px to each.
        const float left = juce::jmin ((float) layout.actionArea.getRight(), layout.textArea.getX());
        auto lines = juce::Rectangle<float>::leftTopRightBottom (left, layout.textArea.getY(), (float) layout.actionArea.getRight(),
                                                                 layout.textArea.getBottom());
        nameArea = lines.removeFromTop (lines.getHeight() * 0.5f);
        // For a file this is its parent folder; for a sample inside a kit it is the kit file,
        // which stands as its container.
        const auto folder = source.isFile() ? source.getFilePath().getFile().getParentDirectory().getFullPathName()
                                            : source.getKitFile();
        CachedTextLayout pathText;
        pathText.setWordWrap (juce::AttributedString::none);
        pathText.setJustification (juce::Justification::centredLeft);
        juce::AttributedString text;
        // The root's separator leads every absolute path here: the chain starts at its first folder.
        const auto chain = folder.startsWith (juce::File::getSeparatorString()) ? folder.substring (1) : folder;
        text.append (chain.replace (juce::File::getSeparatorString(), juce::String::fromUTF8 (" \xe2\x9f\xa9 ")), font,
                     lf.findColour (DirectoryBrowserPathColourId));
        pathText.setText (text);
        pathText.setFont (font);
        pathText.draw (g, lines.getSmallestIntegerContainer());
    }

    // While the row is previewing, its icon is left out to make room for what
    // BrowserPreviewComponent draws.
    if (! isPreviewing (item) && item.icon.isValid())
    {
        // Images take the context's opacity: the colours set above must not dim the icon.
        g.setOpacity (1.0f);
        g.drawImageWithin (item.icon, layout.previewArea.getX(), layout.previewArea.getY(), layout.previewArea.getWidth(),
                           layout.previewArea.getHeight(), juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize);
    }

    g.setFont (font);
    // Action rows carry their own text; other rows show the name derived from the source or path.
    if (item.kind == actionKind)
    {
        g.setColour (lf.findColour (IOSActionColourId));
        g.drawText (item.text, nameArea, juce::Justification::centredLeft, true);
    }
    else
    {
        g.setColour (lf.findColour (selected ? juce::PopupMenu::highlightedTextColourId : juce::PopupMenu::textColourId));
        g.drawText (name, nameArea, juce::Justification::centredLeft, true);
    }
}

void DirectoryBrowserListModel::drawRemoveFavoriteButton (juce::Graphics& g, juce::Rectangle<int> area, bool hovered)
{
    const auto colour = juce::LookAndFeel::getDefaultLookAndFeel().findColour (IOSActionColourId);
    // Centres a 15 px circle in the area. For an area at 179, 6 of 17 by 14 it starts at 180, 6,
    // as the -1 left over in height is halved to 0.
    const juce::Rectangle<int> circle (area.getX() + (area.getWidth() - 15) / 2, area.getY() + (area.getHeight() - 15) / 2, 15, 15);

    // The cast selects the alpha overload that takes 0 to 255; the float one takes 0 to 1.
    g.setColour (colour.withAlpha ((juce::uint8) (hovered ? 41 : 20)));
    g.fillEllipse (circle.toFloat());
    g.setColour (colour.withAlpha ((juce::uint8) (hovered ? 140 : 89)));
    g.drawEllipse (circle.toFloat(), 1.0f);

    // The minus is 7 px wide with 4 px on both sides, which adds up to the circle's 15.
    if (auto minus = IconLoader::getColoured (IconLoader::IconSpec ("Minus.svg").withColour (colour)))
        minus->drawWithin (g, juce::Rectangle<float> ((float) circle.getX() + 4.0f, (float) circle.getY() + 4.0f, 7.0f, 7.0f),
                           juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, hovered ? 1.0f : 0.82f);
}

//==============================================================================
juce::Component* DirectoryBrowserListModel::refreshComponentForRow (int row, bool, juce::Component* existing)
{
    // The list box owns what we return; a component of another class is replaced.
    if (row < 0 || row >= (int) items.size())
    {
        delete existing;
        return nullptr;
    }

    // The order of the tests below decides which component wins: a favourite keeps its own even
    // while it is previewed, and a download comes before a preview. In each case the old component
    // is either returned or deleted, since the list has given it up.
    const auto& item = items[(size_t) row];

    if (item.kind == headerKind)
    {
        // The cast gives null for a null pointer as well as for another class, so one test covers
        // both.
        auto* header = dynamic_cast<HeaderComponent*> (existing);
        if (header == nullptr)
        {
            delete existing;
            header = new HeaderComponent();
        }
        header->setText (item.text);
        return header;
    }

    // No component is needed: paintListBoxItem draws the row and the list itself receives its
    // clicks.
    if (item.kind == actionKind)
    {
        delete existing;
        return nullptr;
    }

    if (item.favourite)
    {
        if (auto* favourite = dynamic_cast<FavoriteLocationComponent*> (existing))
        {
            // A kept component may have served another row before, so its number is set again.
            favourite->setRow (row);
            return favourite;
        }
        delete existing;
        return new FavoriteLocationComponent (*this, row);
    }

    // The path must not be empty, because source rows have none and would match a download without
    // a path.
    if (download != nullptr && download->sourcePath == item.path.path && item.path.path.isNotEmpty())
    {
        if (auto* spinner = dynamic_cast<DownloadComponent*> (existing))
        {
            spinner->setRow (row);
            return spinner;
        }
        delete existing;
        return new DownloadComponent (*this, row);
    }

    // Reuse needs the same preview object as well as the same class. A component left from an
    // earlier preview would go on following that one.
    if (isPreviewing (item))
    {
        // Kept as it is: its ring follows the running preview.
        if (auto* previewing = dynamic_cast<BrowserPreviewComponent*> (existing); previewing != nullptr && previewing->getPreview() == preview)
        {
            previewing->setRow (row);
            return previewing;
        }
        delete existing;
        return new BrowserPreviewComponent (*this, row, getEffectiveSource (item), preview);
    }

    // Covers the remaining files, folders and sources. A row with neither a path nor a source gets
    // no component.
    if (item.path.path.isNotEmpty() || item.source.isValid())
    {
        if (auto* hover = dynamic_cast<BrowserHoverComponent*> (existing))
        {
            hover->setRow (row);
            return hover;
        }
        delete existing;
        return new BrowserHoverComponent (*this, row);
    }

    delete existing;
    return nullptr;
}

//==============================================================================
juce::ListBox* DirectoryBrowserListModel::findListBox (const juce::MouseEvent& event)
{
    // The event may come from the list or from a component inside a row, so the search starts at
    // the component itself and goes on through its parents.
    if (event.eventComponent == nullptr)
        return nullptr;
    if (auto* box = dynamic_cast<juce::ListBox*> (event.eventComponent))
        return box;
    return event.eventComponent->findParentComponentOfClass<juce::ListBox>();
}

void DirectoryBrowserListModel::listBoxItemClicked (int row, const juce::MouseEvent& event)
{
    // A click drops the current download, whatever row it lands on, headers and empty space
    // included. This is also why a second click on a loading row begins anew.
    if (download != nullptr)
    {
        download.reset();
        notifyContentChanged();
    }

    if (row < 0 || row >= (int) items.size())
        return;

    // A copy, because the handlers below may change items: removeFavorite erases the row, and an
    // action may replace the rows altogether.
    const auto item = items[(size_t) row];
    if (item.kind == actionKind)
    {
        if (item.action)
            item.action();
        return;
    }
    if (item.kind == headerKind)
        return;

    auto* box = findListBox (event);
    // If no list is found both stay false, and the click counts as one on the text.
    bool inPreview = false, inAction = false;
    if (box != nullptr)
    {
        const auto rowHeight = box->getRowHeight();
        auto* viewport = box->getViewport();
        const auto inBox = box->getLocalPoint (event.eventComponent, event.position);
        // Turns the click into row coordinates. Row 10 at 26 px, scrolled by 200 with the viewport
        // at 0, has its top at 60, so a click at y = 70 is 10 px into the row.
        const float rowTop = (float) (row * rowHeight - (viewport != nullptr ? viewport->getViewPositionY() - viewport->getY() : 0));
        const auto point = juce::Point<float> (inBox.x, inBox.y - rowTop).toInt();
        // The rows are as wide as the list's visible content, so the squares are where they are drawn.
        const auto layout = getRowLayout (box->getVisibleRowWidth(), rowHeight);
        inPreview = layout.previewArea.contains (point);
        inAction = layout.actionArea.contains (point);
    }

    // Tested before the folder case, as a favourite is a folder too and would be opened otherwise.
    if (item.favourite && inAction)
    {
        removeFavorite (row);
        if (box != nullptr)
            box->updateContent();
        return;
    }

    // One rule for sources and files: a click on the preview square plays the sample, and one
    // elsewhere chooses it.
    auto previewOrChoose = [&] (const SampleSource& source)
    {
        if (inPreview)
        {
            startPreview (source);
            if (box != nullptr)
                box->updateContent();
        }
        else
        {
            sampleChosen.fire (source);
        }
    };

    // Rows without a path stand for a source, such as a pad in a kit or a candidate for a missing
    // sample.
    if (item.path.isEmpty())
    {
        if (item.source.isValid())
            previewOrChoose (item.source);
        return;
    }

    if (item.path.isFolderOrKitFile())
    {
        locationChosen.fire (item.path.path);
        return;
    }

    const SampleSource source { FilePath (item.path.path) };
    if (item.path.needsDownload)
    {
        download = std::make_shared<CloudFileDownload>();
        download->sourcePath = download->targetPath = item.path.path;
        // The place of the click decides what follows the download. A kit file can't be played as
        // a sample, so it takes the choosing route even from the preview square.
        if (inPreview && ! item.path.path.endsWithIgnoreCase (kitFileExtension))
        {
            download->finished.connect<&DirectoryBrowserListModel::downloadFinishedThenPreview> (this);
            if (box != nullptr)
                box->updateContent();
        }
        else
        {
            download->finished.connect<&DirectoryBrowserListModel::downloadFinishedThenChoose> (this);
        }
        notifyContentChanged();
        return;
    }

    previewOrChoose (source);
}

void DirectoryBrowserListModel::backgroundClicked (const juce::MouseEvent&)
{
    // Rows open to the side exist only on macOS; there is nothing to close here.
}

void DirectoryBrowserListModel::selectAndForward (juce::Component& rowComponent, int row, const juce::MouseEvent& event)
{
    // A row component receives the mouse in place of the list, so the selection the list would
    // have made is made here. It comes first, so the row is selected before its action runs.
    if (auto* box = rowComponent.findParentComponentOfClass<juce::ListBox>())
        box->selectRow (row);
    listBoxItemClicked (row, event);
}

void DirectoryBrowserListModel::downloadFinishedThenPreview()
{
    if (download == nullptr)
        return;
    const auto path = download->targetPath;
    for (auto& item : items)
        if (item.path.path == path)
        {
            // The path object is built again from its text, because the old one holds the state
            // read before the download. The first matching row is updated and the search ends.
            item.path = FilePath (path);
            break;
        }
    notifyContentChanged();
    startPreview (SampleSource (FilePath (path)));
}

void DirectoryBrowserListModel::downloadFinishedThenChoose()
{
    if (download == nullptr)
        return;
    const FilePath path (download->targetPath);
    // The path was read anew above, so the test sees the downloaded file: a folder or kit opens as
    // a level, anything else is chosen as a sample.
    if (path.isFolderOrKitFile())
        locationChosen.fire (path.path);
    else
        sampleChosen.fire (SampleSource (path));
}

//==============================================================================
void DirectoryBrowserListModel::startPreview (const SampleSource& source)
{
    // The old preview is stopped before the new one starts, so two don't sound together. This
    // happens even when there is no processor to start another.
    if (preview != nullptr)
        preview->stop();

    if (processor == nullptr)
        return;

    preview = processor->getVoiceDispatcher().startPreview (source);
    // When the sound ends, isPreviewing turns false and the refresh replaces the preview component
    // with the ordinary one.
    preview->finished.connect (this, [this] { notifyContentChanged(); });
    notifyContentChanged();
}

//==============================================================================
juce::Array<juce::File> DirectoryBrowserListModel::loadFavoriteLocations (juce::PropertiesFile* settings)
{
    juce::Array<juce::File> folders;
    if (settings == nullptr)
        return folders;

    const auto text = settings->getValue (favoritesKey);
    // No stored value, text that doesn't parse and an empty list of locations all give an empty
    // array, so callers need no error case.
    if (text.isEmpty())
        return folders;

    juce::XmlDocument document (text);
    document.setEmptyTextElementsIgnored (true);
    auto root = document.getDocumentElement();
    if (root == nullptr)
        return folders;

    for (auto* child : root->getChildWithTagNameIterator ("location"))
    {
        const auto path = child->getAllSubText();
        // Entries that are not absolute paths are skipped, since a juce::File needs an absolute
        // path.
        if (juce::File::isAbsolutePath (path))
            folders.add (juce::File (path));
    }
    return folders;
}

juce::String DirectoryBrowserListModel::favoritesToText (const juce::Array<juce::File>& folders)
{
    juce::XmlElement root ("locations");
    // The path is stored as element text, so XML escapes characters such as an ampersand on
    // writing and restores them on reading.
    for (const auto& folder : folders)
        root.createNewChildElement ("location")->addTextElement (folder.getFullPathName());
    // One line and no header, which keeps the value compact inside the settings file.
    return root.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
}

juce::Array<juce::File> DirectoryBrowserListModel::getFavoriteLocations() const
{
    return loadFavoriteLocations (getSettings());
}

void DirectoryBrowserListModel::saveFavoriteLocations (const juce::Array<juce::File>& folders)
{
    if (auto* settings = getSettings())
        settings->setValue (favoritesKey, favoritesToText (folders));
}

void DirectoryBrowserListModel::addFavoriteLocation (const juce::File& folder)
{
    if (folder.getFullPathName().isEmpty())
        return;
    auto folders = getFavoriteLocations();
    // The list is read again, extended at its end and written back whole. A folder added twice is
    // stored twice.
    folders.add (folder);
    saveFavoriteLocations (folders);
}

void DirectoryBrowserListModel::removeFavoriteLocation (const juce::String& path)
{
    auto folders = getFavoriteLocations();
    // Removes the first entry with exactly this path and writes the list back. With no match the
    // settings are left as they are.
    for (int i = 0; i < folders.size(); ++i)
        if (folders.getReference (i).getFullPathName() == path)
        {
            folders.remove (i);
            saveFavoriteLocations (folders);
            return;
        }
}

void DirectoryBrowserListModel::removeFavorite (int row)
{
    if (row < 0 || row >= (int) items.size())
        return;
    // The settings come first because the path is read from the row; after the erase, the index
    // would point to the next row or past the end.
    removeFavoriteLocation (items[(size_t) row].path.path);
    items.erase (items.begin() + row);
    notifyContentChanged();
}

//==============================================================================
DirectoryBrowserListModel::Item& DirectoryBrowserListModel::addLocationItem (std::vector<Item>& list, const juce::String& path)
{
    Item item;
    item.kind = locationKind;
    item.path = FilePath (path);
    item.icon = getSystemIcon (path);
    list.push_back (std::move (item));
    // The reference lets the caller set further fields, but must not be kept past the next
    // addition, which may move the items.
    return list.back();
}

DirectoryBrowserListModel::Item& DirectoryBrowserListModel::addHeaderItem (std::vector<Item>& list, const juce::String& text)
{
    Item item;
    item.kind = headerKind;
    item.text = text;
    list.push_back (std::move (item));
    return list.back();
}

DirectoryBrowserListModel::Item& DirectoryBrowserListModel::addActionItem (std::vector<Item>& list, const juce::String& text)
{
    Item item;
    item.kind = actionKind;
    item.text = text;
    list.push_back (std::move (item));
    return list.back();
}

juce::Image DirectoryBrowserListModel::getSystemIcon (const juce::String& path)
{
    // Asks the disk whether the path is a folder. Callers that already know use the other overload
    // and save that access for each row.
    return getSystemIcon (FilePath (path).isDirectory());
}

juce::Image DirectoryBrowserListModel::getSystemIcon (bool isFolder)
{
    // Cheap while a browser or a model holds the images; made afresh otherwise.
    juce::SharedResourcePointer<SystemIcons> icons;
    return isFolder ? icons->folder : icons->file;
}

//==============================================================================
DirectoryBrowserListModel::HeaderComponent::HeaderComponent()
{
    label.setJustificationType (juce::Justification::bottomLeft);
    // The header and its label let clicks through to the list, where listBoxItemClicked ignores
    // header rows.
    label.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (label);
    setInterceptsMouseClicks (false, false);
}

void DirectoryBrowserListModel::HeaderComponent::paint (juce::Graphics& g)
{
    g.setColour (findColour (DirectoryBrowserSeperatorColourId));
    // A line along the bottom edge, dividing the title from the rows below it.
    g.fillRect (0, getHeight() - 1, getWidth(), 1);
}

void DirectoryBrowserListModel::HeaderComponent::resized()
{
    // The colour is looked up here and not in the constructor, where the header has no parent yet
    // from which to take its look-and-feel.
    label.setColour (juce::Label::textColourId, findColour (juce::PopupMenu::headerTextColourId));
    label.setBounds (getLocalBounds().reduced (2));
}

DirectoryBrowserListModel::FavoriteLocationComponent::FavoriteLocationComponent (DirectoryBrowserListModel& m, int r)
    : model (m), row (r)
{
}

void DirectoryBrowserListModel::FavoriteLocationComponent::paint (juce::Graphics& g)
{
    auto* box = findParentComponentOfClass<juce::ListBox>();
    // The model paints the whole row, so a favourite looks like other rows; the component adds
    // only the hover state of its button.
    model.paintListBoxItem (row, g, getWidth(), getHeight(), box != nullptr && box->isRowSelected (row));

    const auto action = getRowLayout (getWidth(), getHeight()).actionArea;
    // The stronger button is painted over the plain one already there, and only while the mouse is
    // inside the action area.
    if (isMouseOver() && action.contains (getMouseXYRelative()))
        drawRemoveFavoriteButton (g, action, true);
}

void DirectoryBrowserListModel::FavoriteLocationComponent::mouseDown (const juce::MouseEvent& event)
{
    // The event passes on unchanged; listBoxItemClicked works out from its position whether the
    // remove button was hit.
    model.selectAndForward (*this, row, event);
}

DirectoryBrowserListModel::DownloadComponent::DownloadComponent (DirectoryBrowserListModel& m, int r)
    : model (m), row (r), spinner (std::make_unique<DrawableWaitAnimation>())
{
    // Swaps the black of the drawing for the action colour, to match the other action icons.
    spinner->replaceColour (juce::Colours::black, juce::LookAndFeel::getDefaultLookAndFeel().findColour (IOSActionColourId));
    addAndMakeVisible (*spinner);
    // Clicks fall through to the list, so a click on the loading row reaches listBoxItemClicked,
    // which drops the download.
    setInterceptsMouseClicks (false, false);
}

// Defined here, where DrawableWaitAnimation is a complete type, as the unique_ptr needs for
// deleting it.
DirectoryBrowserListModel::DownloadComponent::~DownloadComponent() = default;

void DirectoryBrowserListModel::DownloadComponent::paint (juce::Graphics& g)
{
    // Painted as not selected, so the spinner isn't drawn over the highlight colour.
    model.paintListBoxItem (row, g, getWidth(), getHeight(), false);
}

void DirectoryBrowserListModel::DownloadComponent::resized()
{
    // Scales the spinner into the action area, in the place where the cloud icon was, and keeps
    // its proportions.
    spinner->setTransformToFit (getRowLayout (getWidth(), getHeight()).actionArea.toFloat(), juce::RectanglePlacement::centred);
}
