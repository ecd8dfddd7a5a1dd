/*
 * Shows one list of rows at a time and slides to another when the user opens a folder or kit or
 * goes back. Models are built by the create functions and handed to showModel, which puts the new
 * list beside the current one and animates both; finishSlide then makes the incoming list and
 * model the current ones. Rows of a real folder are listed on a pool thread and come back through
 * listingArrived, matched to their level by levelGeneration. The two histories must be changed
 * before showModel runs, because it reads folderHistory to set up the back button and title.
 */
#include "ui/browser/DirectoryBrowser.h"

#include <algorithm>

#include "engine/AudioProcessor.h"
#include "engine/pads/SampledSound.h"
#include "platform/filechooser/FileChooserService.h"
#include "platform/folders/UserFolders.h"
#include "samples/UIProcessingThreadPool.h"
#include "state/document/StateIdentifiers.h"
#include "state/document/StateLoader.h"
#include "state/files/PersistentRecentFilesList.h"
#include "state/kits/Kit.h"
#include "state/locations/PathHelpers.h"
#include "ui/toolkit/ColourIds.h"
#include "ui/toolkit/IconLoader.h"
#include "platform/search/FolderListing.h"

namespace ids = StateIdentifiers;

namespace
{
constexpr int maxRecentFolders = 5;

juce::String levelName (const juce::String& path)
{
    return getPathLastPiece (path);
}
} // namespace

//==============================================================================
DirectoryBrowser::ListBox::ListBox() : juce::ListBox ({}, nullptr)
{
    setRowHeightAndSteps (defaultRowHeight);
    setOutlineThickness (0);
}

// A single step of the vertical scroll equals one row, so both values have to change together.
void DirectoryBrowser::ListBox::setRowHeightAndSteps (int height)
{
    setRowHeight (height);
    getViewport()->setSingleStepSizes (20, height);
}

//==============================================================================
DirectoryBrowser::DirectoryBrowser (const juce::String& folder, AudioProcessor* owner, std::shared_ptr<SampledSound> padSound)
    : startFolder (folder), processor (owner), sound (std::move (padSound)), currentList (std::make_unique<ListBox>()),
      pool (UIProcessingThreadPool::getInstance())
{
    addAndMakeVisible (backButton);
    addAndMakeVisible (titleLabel);
    addAndMakeVisible (closeButton);
    addAndMakeVisible (*currentList);

    // The icon tells whether the top level starts from a given folder or from the home folder;
    // showModel makes the same choice when the history is empty.
    backButton.setIconName (startFolderExists() ? "Location.svg" : "Folder.svg");
    backButton.setEdgeIndent (4);
    backButton.setTinted();
    backButton.setEnabled (false);

    closeButton.setIconName ("CloseFilled.svg");
    closeButton.setColour (juce::TextButton::textColourOffId, juce::Colour (0xff868686));
    closeButton.setTinted();
    closeButton.setEdgeIndent (4);
    // An empty source tells the listener that the browser was closed without a choice.
    closeButton.clicked.connect (this, [this] { sampleChosen.fire (SampleSource()); });

    titleLabel.setText (getTitle(), juce::dontSendNotification);
    titleLabel.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    titleLabel.setColour (juce::Label::textColourId, findColour (juce::PopupMenu::textColourId));

    // With substitute locations on the pad's sound, the browser opens on those candidates, with
    // taller rows because showLocationPaths gives them a second line of text. Otherwise it opens
    // on the locations list.
    if (sound != nullptr && sound->hasSubstituteLocations())
    {
        currentModel = createIdenticalSamplesModel();
        currentModel->showLocationPaths();
        backButton.setIconName ("MagnifyingGlass.svg");
        currentList->setRowHeightAndSteps (35);
        titleLabel.setText (juce::translate ("Identical Samples"), juce::dontSendNotification);
    }
    else
    {
        // currentList must exist by now: the model's "Add Location..." icon is sized from its row
        // height.
        currentModel = createLocationsModel();
    }

    // The list is filled by hand here, since connectModel comes after and a change notified
    // earlier by showLocationPaths would not have reached the browser.
    currentList->setModel (currentModel.get());
    currentList->updateContent();
    currentList->repaint();
    connectModel (*currentModel);
    backButton.clicked.connect<&DirectoryBrowser::goBack> (this);
    titleLabel.textClicked.connect<&DirectoryBrowser::goBack> (this);

    setLevelTitle (titleLabel.getText(), true);
}

DirectoryBrowser::~DirectoryBrowser()
{
    // The listener goes first, so that cancelling the animations can't lead back into finishSlide
    // during destruction. Passing false leaves the lists where they are.
    slideAnimator.removeChangeListener (this);
    slideAnimator.cancelAllAnimations (false);
    // The list boxes go before the models they show.
    incomingList.reset();
    currentList.reset();
    // A listing still running finds the browser gone and drops its rows.
    UIProcessingThreadPool::release();
}

// Asked anew at each call, so a start folder that disappears while the browser is open makes the
// title, icon and locations list fall back to their defaults.
bool DirectoryBrowser::startFolderExists() const
{
    return startFolder.isNotEmpty() && FilePath (startFolder).isDirectory();
}

juce::String DirectoryBrowser::getTitle() const
{
    if (startFolderExists())
        return levelName (startFolder);
    return juce::translate ("Browse Sample");
}

// The text size is set again with the style, so the title keeps a height of 14 at each level.
void DirectoryBrowser::setLevelTitle (const juce::String& text, bool bold)
{
    titleLabel.setText (text, juce::dontSendNotification);
    titleLabel.setFont (titleLabel.getFont().withHeight (14.0f).withStyle (bold ? juce::Font::bold : juce::Font::plain));
}

//==============================================================================
void DirectoryBrowser::resized()
{
    // The three items fill the first row from left to right: 20 px for each button and the rest
    // for the title. The second row is the gap in which paint draws its line.
    juce::Grid grid;
    using Track = juce::Grid::TrackInfo;
    grid.templateRows = { Track (juce::Grid::Px (26)), Track (juce::Grid::Px (3)), Track (juce::Grid::Fr (1)) };
    grid.templateColumns = { Track (juce::Grid::Px (20)), Track (juce::Grid::Fr (2)), Track (juce::Grid::Px (20)) };
    grid.items = { juce::GridItem (backButton), juce::GridItem (titleLabel), juce::GridItem (closeButton) };
    grid.performLayout (getLocalBounds());

    // The list spans the third row, under the 3 px gap.
    const auto listArea = getLocalBounds().withTrimmedTop (juce::jmin (getHeight(), 29));
    // Ending the slide first makes the incoming list the current one, so the new bounds go to the
    // list that stays; a running animation would otherwise carry on towards the old bounds.
    if (incomingList != nullptr)
        finishSlide();
    currentList->setBounds (listArea);
}

void DirectoryBrowser::paint (juce::Graphics& g)
{
    g.setColour (findColour (DirectoryBrowserSeperatorColourId));
    // With a 26 px top row this is y = 27, the middle of the 3 px gap.
    g.fillRect (0, backButton.getBottom() + 1, getWidth(), 1);
}

//==============================================================================
std::unique_ptr<DirectoryBrowserListModel> DirectoryBrowser::createLocationsModel()
{
    using Model = DirectoryBrowserListModel;
    std::vector<Model::Item> rows;

    if (startFolderExists())
    {
        // Walks from the start folder up through its parents. The path that is its own parent ends
        // the loop before it is added, so /home/kits gives rows for /home/kits and /home, while
        // the root has its row under the volumes.
        for (auto path = startFolder;;)
        {
            const auto parent = getPathParentText (path);
            if (parent == path)
                break;
            if (FilePath (path).isDirectory())
                Model::addLocationItem (rows, path);
            path = parent;
        }
    }
    else
    {
        Model::addLocationItem (rows, UserFolders::home().getFullPathName());
    }

    Model::addHeaderItem (rows, juce::translate ("FAVORITES"));
    // Without a processor there are no settings to read, and the section holds just its action
    // row.
    for (const auto& favourite : Model::loadFavoriteLocations (processor != nullptr ? &processor->getSettings() : nullptr))
        Model::addLocationItem (rows, favourite.getFullPathName()).favourite = true;
    // The reference points into rows and is good only until the next row is added, as the vector
    // may then move its items.
    auto& add = Model::addActionItem (rows, juce::translate ("Add Location..."));
    add.action = [this] { chooseFavoriteFolder(); };
    add.icon = makeAddLocationIcon();

    Model::addHeaderItem (rows, juce::translate ("VOLUMES"));
    const auto roots = getVolumeRoots();
    // The separator is a line along the top of the first volume's row, set when there are two
    // roots or more.
    for (size_t i = 0; i < roots.size(); ++i)
        Model::addLocationItem (rows, roots[i].getFullPathName()).separator = (i == 0 && roots.size() >= 2);

    // The whole section, header included, is left out when no recent folder exists any more.
    const auto recent = getRecentSampleFolders();
    if (! recent.empty())
    {
        Model::addHeaderItem (rows, juce::translate ("RECENTLY USED"));
        for (const auto& folder : recent)
            Model::addLocationItem (rows, folder);
    }

    return std::make_unique<Model> (std::move (rows), processor);
}

juce::Image DirectoryBrowser::makeAddLocationIcon() const
{
    const auto scale = juce::Component::getApproximateScaleFactorForComponent (currentList.get());
    // The image is made in physical pixels to stay sharp: a 26 px row at scale 2 gives a 52 px
    // square. The minimum of 1 keeps the image valid when the product rounds to 0.
    const int side = juce::jmax (1, juce::roundToInt ((float) currentList->getRowHeight() * scale));
    juce::Image image (juce::Image::ARGB, side, side, true);
    if (auto icon = IconLoader::get ("NewListItem.svg"))
    {
        juce::Graphics g (image);
        icon->drawWithin (g, juce::Rectangle<float> ((float) side, (float) side), juce::RectanglePlacement::stretchToFit, 1.0f);
    }
    return image;
}

// Returns the file-system roots first, in the order the system gives them, then the mounted
// volumes in natural name order, where Disk 2 comes before Disk 10.
std::vector<juce::File> DirectoryBrowser::getVolumeRoots()
{
    juce::Array<juce::File> roots;
    juce::File::findFileSystemRoots (roots);

    // Mounted volumes are the drives of this system: /media/USER/NAME, /run/media/USER/NAME, /mnt/NAME.
    std::vector<juce::File> volumes;
    const auto user = juce::SystemStats::getLogonName();
    for (const auto& base : { juce::File ("/media").getChildFile (user), juce::File ("/run/media").getChildFile (user), juce::File ("/mnt") })
    {
        // Without a login name the first two bases would be /media and /run/media themselves,
        // whose children are not volumes of this user; /mnt doesn't depend on the name.
        if (user.isEmpty() && base != juce::File ("/mnt"))
            continue;
        for (const auto& folder : FolderListing::list (base, { .what = FolderListing::What::folders }))
        {
            VolumeEntry volume;
            volume.root = folder;
            volume.name = volume.root.getFileName();
            // A plain folder under these bases is not enough for a row: the entry must also report
            // that it is connected.
            if (volume.isConnected())
                volumes.push_back (volume.root);
        }
    }
    std::sort (volumes.begin(), volumes.end(), [] (const juce::File& a, const juce::File& b)
    {
        return a.getFileName().compareNatural (b.getFileName()) < 0;
    });

    std::vector<juce::File> result (roots.begin(), roots.end());
    result.insert (result.end(), volumes.begin(), volumes.end());
    return result;
}

std::vector<juce::String> DirectoryBrowser::getRecentSampleFolders()
{
    std::vector<juce::String> folders;
    const auto list = PersistentRecentFilesList::createForSampleDirectories();
    if (list == nullptr)
        return folders;
    // The limit counts the folders kept and not those looked at. If the first two of eight entries
    // are gone, entries three to seven are returned.
    for (int i = 0; i < list->getNumFiles() && (int) folders.size() < maxRecentFolders; ++i)
    {
        const auto file = list->getFile (i);
        if (file.exists())
            folders.push_back (file.getFullPathName());
    }
    return folders;
}

std::unique_ptr<DirectoryBrowserListModel> DirectoryBrowser::createFolderModel (const juce::String& path)
{
    using Model = DirectoryBrowserListModel;
    std::vector<Model::Item> rows;
    const FilePath folder (path);

    // A directory is listed even if its name ends like a kit file. A path that is no directory is
    // read as a kit only when it has the kit extension.
    if (folder.isDirectory() || ! path.endsWithIgnoreCase (kitFileExtension))
    {
        const auto entries = listFolder (path);
        rows.reserve (entries.size());
        for (const auto& entry : entries)
        {
            Model::Item row;
            row.path = FilePath (entry.path);
            row.icon = Model::getSystemIcon (entry.folder);
            rows.push_back (std::move (row));
        }
    }
    else if (processor != nullptr && folder.getFile() != juce::File())
    {
        auto& kits = processor->getKitManager();
        const auto file = folder.getFile();
        auto kit = kits.getKitForFile (file);
        // A kit the manager already knows is used again; a new one is registered, so that sources
        // made from its URLs can be resolved through the same manager.
        if (kit == nullptr)
        {
            kit = std::make_shared<Kit> (file);
            kits.addKit (kit);
        }

        LoadError error;
        std::unique_ptr<juce::InputStream> stream;
        // When loading fails, stream stays null and the level opens with no rows.
        if (kit->load (&error, false))
            stream = kit->createStateStream();

        juce::ValueTree state (ids::state);
        // The kit is restored into a tree local to this call, of which only the sounds are read
        // below.
        StateLoader loader (state, &kits, StateLoader::Options { true, true, true, true, true });
        if (stream != nullptr && loader.restoreState (*stream, kit))
        {
            const auto padIcon = juce::SharedResourcePointer<IconLoader>()->getImage ("PadSample.svg");
            for (const auto& pad : state.getChildWithName (ids::sounds))
            {
                auto source = SampleSource::fromURL (juce::URL (pad.getProperty (ids::location).toString()), &kits);
                // The file a pad came from is preferred while it still exists; otherwise the row
                // keeps the source given by the pad's location. Pads with no valid source get no
                // row.
                const auto originPath = fileUrlToPath (juce::URL (pad.getProperty (ids::origin).toString()));
                if (originPath.isNotEmpty() && FilePath (originPath).exists())
                    source = SampleSource (FilePath (originPath));
                if (! source.isValid())
                    continue;

                Model::Item row;
                row.source = source;
                row.icon = padIcon;
                rows.push_back (std::move (row));
            }
        }
    }

    return std::make_unique<Model> (std::move (rows), processor);
}

// Audio patterns and the kit pattern are joined with a semicolon, which separates patterns in a
// wildcard list.
juce::String DirectoryBrowser::getFolderWildcard()
{
    return getAudioFileWildcard() + ";*" + juce::String (kitFileExtension);
}

std::vector<DirectoryBrowser::FolderEntry> DirectoryBrowser::listFolder (const juce::String& path)
{
    return listFolder (path, getFolderWildcard());
}

// Static and free of browser state, so the pool thread can run it without touching the component.
std::vector<DirectoryBrowser::FolderEntry> DirectoryBrowser::listFolder (const juce::String& path, const juce::String& wildcard)
{
    std::vector<FolderEntry> entries;
    for (const auto& entry : listFilesForBrowsing (FilePath (path), juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, wildcard))
        entries.push_back ({ entry.path, entry.isDirectory() });
    return entries;
}

void DirectoryBrowser::showFolder (const juce::String& path, bool fromLeft, int scrollY)
{
    const FilePath folder (path);
    // Kit files are read at once on the calling thread, and so is a folder when there is no pool
    // to list it.
    if (! folder.isDirectory() || pool == nullptr)
    {
        showModel (createFolderModel (path), fromLeft, scrollY);
        return;
    }

    // Large folders take a while to list: the level opens at once and its rows follow.
    showModel (std::make_unique<DirectoryBrowserListModel> (std::vector<DirectoryBrowserListModel::Item>(), processor), fromLeft, 0);
    // Both values are taken after showModel, which clears listingModel and raises levelGeneration.
    // Taken earlier, the pointer would be lost and the rows would be dropped as belonging to an
    // older level.
    listingModel = incomingModel.get();
    const int generation = levelGeneration;
    const auto token = getLivenessToken();
    // The formats are read here; the job only lists.
    const auto wildcard = getFolderWildcard();
    // The job works on copies of path and wildcard and hands its result to the message thread,
    // where the models and lists may be changed. The token is tested there before the browser is
    // used.
    pool->pool.addJob ([this, token, path, wildcard, generation, scrollY]
    {
        auto entries = std::make_shared<std::vector<FolderEntry>> (listFolder (path, wildcard));
        juce::MessageManager::callAsync ([this, token, entries, generation, scrollY]
        {
            if (token->load())
                listingArrived (generation, *entries, scrollY);
        });
    });
}

void DirectoryBrowser::listingArrived (int generation, const std::vector<FolderEntry>& entries, int scrollY)
{
    // A level left before its rows came keeps nothing of them.
    if (generation != levelGeneration || listingModel == nullptr)
        return;
    auto* model = listingModel;
    // Cleared before the model announces its rows, so isListing is already false for whoever
    // reacts to the change.
    listingModel = nullptr;

    std::vector<DirectoryBrowserListModel::Item> rows;
    rows.reserve (entries.size());
    for (const auto& entry : entries)
    {
        DirectoryBrowserListModel::Item row;
        row.path = FilePath (entry.path);
        row.icon = DirectoryBrowserListModel::getSystemIcon (entry.folder);
        rows.push_back (std::move (row));
    }
    // The address is still good even if the slide has ended meanwhile: finishSlide moves the
    // ownership of the model, not the model itself.
    model->setItems (std::move (rows));
    model->notifyContentChanged();

    // The model may sit in either list, depending on whether the slide is over. Scrolling comes
    // last because a viewport limits its position to the content it has.
    for (auto* box : { currentList.get(), incomingList.get() })
        if (box != nullptr && box->getModel() == model)
            scrollListTo (*box, model->getNumRows(), scrollY);
}

void DirectoryBrowser::scrollListTo (ListBox& box, int rows, int scrollY)
{
    if (rows <= 1)
        return;
    auto* viewport = box.getViewport();
    const int rowHeight = box.getRowHeight();
    int row = 0;
    // With rows of 26 px, scrollY 260 and a view still at the top, this gives row 10. A list
    // without width or row height keeps row 0.
    if (box.getWidth() > 0 && rowHeight > 0)
        row = (scrollY + viewport->getViewPositionY() - viewport->getY()) / rowHeight;
    // The saved position can lie past the end when the folder has become shorter; the list then
    // goes to its first row before the position is set.
    if (row < 0 || row >= rows)
        row = 0;
    box.scrollToEnsureRowIsOnscreen (row);
    viewport->setViewPosition (viewport->getViewPositionX(), scrollY);
}

std::unique_ptr<DirectoryBrowserListModel> DirectoryBrowser::createIdenticalSamplesModel()
{
    using Model = DirectoryBrowserListModel;
    const auto substitutes = sound != nullptr ? sound->getState().getChildWithName ("substituteLocations") : juce::ValueTree();
    // With no candidates to offer, the locations list takes this level's place.
    if (! substitutes.isValid() || substitutes.getNumChildren() == 0)
        return createLocationsModel();

    std::vector<Model::Item> rows;
    for (const auto& candidate : substitutes)
    {
        const auto location = candidate.getProperty (ids::location).toString();
        if (location.isEmpty())
            continue;
        const auto source = SampleSource::fromURL (juce::URL (location), processor != nullptr ? &processor->getKitManager() : nullptr);
        Model::Item row;
        row.source = source;
        // A candidate inside a kit takes its icon from the kit file, as the entry itself has no
        // path on disk.
        row.icon = Model::getSystemIcon (source.isFile() ? source.getFilePath().path : source.getKitFile());
        rows.push_back (std::move (row));
    }

    auto& open = Model::addActionItem (rows, juce::translate ("Open Sample Browser..."));
    // The history is not touched, so the locations list opens as a top level. Capturing this is
    // sound because the browser owns the model that holds the action.
    open.action = [this]
    {
        showModel (createLocationsModel(), false, 0);
        setLevelTitle (getTitle(), true);
    };

    return std::make_unique<Model> (std::move (rows), processor);
}

//==============================================================================
void DirectoryBrowser::connectModel (DirectoryBrowserListModel& model)
{
    model.locationChosen.connect<&DirectoryBrowser::pushFolder> (this);
    model.sampleChosen.connect (this, [this] (const SampleSource& source) { sampleChosen.fire (source); });
    model.contentChanged.connect<&DirectoryBrowser::modelContentChanged> (this);
}

void DirectoryBrowser::modelContentChanged (DirectoryBrowserListModel& model)
{
    // Looks the model up in both lists, since rows can change during a slide; a model shown in
    // neither is ignored.
    for (auto* box : { currentList.get(), incomingList.get() })
        if (box != nullptr && box->getModel() == &model)
        {
            box->updateContent();
            box->repaint();
        }
}

void DirectoryBrowser::pushFolder (const juce::String& path)
{
    // The scroll position belongs to the level being left and must be read before its list is
    // replaced. folderHistory gets the level being opened, so goBack pairs the last position with
    // the folder before the last.
    scrollHistory.push_back (currentList->getViewport()->getViewPositionY());
    folderHistory.push_back (path);
    setLevelTitle (levelName (path), false);
    showFolder (path, false, 0);
}

void DirectoryBrowser::goBack()
{
    if (folderHistory.empty())
        return;

    // Drops the level being left; what is then last in the history is the level to return to. From
    // /a then /a/b, going back reopens /a, and going back again finds the history empty and shows
    // the locations.
    folderHistory.pop_back();
    const int scrollY = scrollHistory.empty() ? 0 : scrollHistory.back();
    if (! scrollHistory.empty())
        scrollHistory.pop_back();

    if (! folderHistory.empty())
    {
        const auto path = folderHistory.back();
        setLevelTitle (levelName (path), false);
        showFolder (path, true, scrollY);
    }
    else
    {
        setLevelTitle (getTitle(), true);
        showModel (createLocationsModel(), true, scrollY);
    }
}

void DirectoryBrowser::showModel (std::unique_ptr<DirectoryBrowserListModel> model, bool fromLeft, int scrollY)
{
    // A slide still running ends where it was going, so the list it brings becomes the one we leave.
    finishSlide();
    // Marks results of listings begun earlier as out of date: rows asked for under generation 3
    // are dropped once this makes it 4.
    ++levelGeneration;
    listingModel = nullptr;

    const bool hasHistory = ! folderHistory.empty();
    backButton.setEnabled (hasHistory);
    if (hasHistory)
        backButton.setIconName ("BrowseParent.svg");
    else
        backButton.setIconName (startFolderExists() ? "Location.svg" : "Folder.svg");
    titleLabel.setFont (titleLabel.getFont().withStyle (hasHistory ? juce::Font::plain : juce::Font::bold));

    // A new list has the default row height, so the taller rows of the candidates don't carry over
    // to other levels.
    incomingList = std::make_unique<ListBox>();
    incomingModel = std::move (model);
    incomingList->setModel (incomingModel.get());
    connectModel (*incomingModel);

    const auto target = currentList->getBounds();
    // Both lists move by d. At width 300, coming from the left gives d = 300: the new list starts
    // at -300 and the old one ends at 300. Going deeper reverses the signs.
    const int d = fromLeft ? target.getWidth() : -target.getWidth();
    incomingList->setBounds (target.translated (-d, 0));
    incomingList->updateContent();
    addAndMakeVisible (*incomingList);

    scrollListTo (*incomingList, incomingModel->getNumRows(), scrollY);

    // The outgoing list uses the desktop's shared animator and the incoming one slideAnimator, so
    // that slideAnimator's state tells about the incoming list alone.
    juce::Desktop::getInstance().getAnimator().animateComponent (currentList.get(), target.translated (d, 0), 1.0f, slideMs, false, 1.0, 1.0);
    slideAnimator.animateComponent (incomingList.get(), target, 1.0f, slideMs, false, 1.0, 1.0);
    slideAnimator.addChangeListener (this);
}

void DirectoryBrowser::finishSlide()
{
    if (incomingList == nullptr)
        return;

    slideAnimator.removeChangeListener (this);
    // Passing true puts the list at its target bounds, so an interrupted slide ends in the same
    // place as a full one.
    slideAnimator.cancelAllAnimations (true);
    juce::Desktop::getInstance().getAnimator().cancelAnimation (currentList.get(), true);

    // The old pair is set aside while the new one takes over. The old list is then deleted before
    // its model, because it holds a plain pointer to it.
    auto finishedList = std::move (currentList);
    auto finishedModel = std::move (currentModel);
    currentList = std::move (incomingList);
    currentModel = std::move (incomingModel);
    finishedList.reset();
    finishedModel.reset();
}

void DirectoryBrowser::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // A notice left over from a slide that was finished early says nothing about this one.
    if (slideAnimator.isAnimating() || incomingList == nullptr)
        return;
    finishSlide();
}

void DirectoryBrowser::chooseFavoriteFolder()
{
    FileChooserService::FolderRequest request;
    request.title = juce::translate ("Add Favorite Folder...");
    // The browser may be closed while the chooser is open; the safe pointer is then null and the
    // choice is dropped.
    juce::Component::SafePointer<DirectoryBrowser> self (this);
    FileChooserService::current().chooseFolder (request, [self] (const juce::File& chosen)
    {
        if (self == nullptr || chosen.getFullPathName().isEmpty())
            return;
        self->currentModel->addFavoriteLocation (chosen);

        // Only the locations list holds the "Add Location..." row; other levels stay as they are.
        const auto rows = self->currentModel->getItems();
        const auto addText = juce::translate ("Add Location...");
        const bool showsLocations = std::any_of (rows.begin(), rows.end(), [&addText] (const DirectoryBrowserListModel::Item& item)
                                                 { return item.kind == DirectoryBrowserListModel::actionKind && item.text == addText; });
        if (showsLocations)
        {
            // The temporary model only supplies the rows. Their actions capture the browser and
            // not that model, so they still work after it is gone.
            self->currentModel->setItems (self->createLocationsModel()->getItems());
            self->currentList->updateContent();
            self->currentList->repaint();
        }
    });
}
