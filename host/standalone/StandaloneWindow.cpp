/*
 * Builds the main window around the processor that the plug-in holder owns, and takes it apart in
 * the reverse order of dependence. The constructor makes the editor first, since its size becomes
 * the window's, then places the window, starts playback and connects commands, keys and the kit
 * title. The destructor saves the position and removes the editor while the holder, and with it
 * the processor, still exists. The two enlarging modes work through the desktop's global scale
 * factor, which affects every window of the program and not just this one.
 */
#include "host/standalone/StandaloneWindow.h"

#include "engine/AudioProcessor.h"
#include "host/ApplicationCommands.h"
#include "ui/editor/AudioProcessorEditor.h"

StandaloneWindow::StandaloneWindow (juce::PropertySet* settingsToUse, const Channels& channels,
                                    const juce::AudioDeviceManager::AudioDeviceSetup* setup)
    : juce::DocumentWindow ("Vantor", juce::Colour (0xff808080),
                            juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton, true),
      settings (settingsToUse),
      holder (settingsToUse, false, {}, setup, channels, false)
{
    setUsingNativeTitleBar (true);

    if (auto* p = holder.processor.get())
        editor.reset (p->createEditorIfNeeded());
    // The window shows the editor without owning it; the editor member does, which lets the
    // destructor choose when it is deleted. The true makes the window take the editor's size,
    // which the placement below relies on.
    if (editor != nullptr)
        setContentNonOwned (editor.get(), true);
    setResizable (false, false);

    const int x = settings != nullptr ? settings->getIntValue ("windowX", unsetPosition) : unsetPosition;
    const int y = settings != nullptr ? settings->getIntValue ("windowY", unsetPosition) : unsetPosition;
    // One unset coordinate is enough to centre the window: a stored x of 40 without a y is
    // ignored.
    if (x == unsetPosition || y == unsetPosition)
        centreWithSize (getWidth(), getHeight());
    else if (auto* c = getConstrainer())
        c->setBoundsForComponent (this, { x, y, getWidth(), getHeight() }, false, false, false, false);
    else
        setBounds (x, y, getWidth(), getHeight());

    holder.reloadAudioDeviceState (false, {}, setup);
    holder.startPlaying();

    auto& fullscreen = addCommand (std::make_unique<ApplicationCommand> (ApplicationCommands::enterFullscreen));
    fullscreen.triggered.connect (this, [this] { enterFullScreen(); });

    if (auto* p = getProcessor())
        addKeyListener (p->getCommandManager().getKeyMappings());

    if (auto* e = getEditor())
    {
        e->kitTitleChanged.connect (this, [this] (juce::String title) { setKitTitle (title); });
        // The editor named its kit while it was built, before this connection.
        if (e->getKitTitle().isNotEmpty())
            setKitTitle (e->getKitTitle());
    }
}

StandaloneWindow::~StandaloneWindow()
{
    if (settings != nullptr)
    {
        settings->setValue ("windowX", getX());
        settings->setValue ("windowY", getY());
    }

    // The key mappings belong to the processor's command manager, so the listener is removed while
    // the processor is still there.
    if (auto* p = getProcessor())
        removeKeyListener (p->getCommandManager().getKeyMappings());

    holder.stopPlaying();
    clearContentComponent();
    if (editor != nullptr)
    {
        // The processor keeps a pointer to its active editor, so it is told to forget it before
        // the editor is deleted. The holder is a member and is destroyed only after this body, so
        // the processor is still valid here.
        if (auto* p = holder.processor.get())
            p->editorBeingDeleted (editor.get());
        editor.reset();
    }
}

AudioProcessor* StandaloneWindow::getProcessor() const
{
    // Null when the holder has no processor or one of another class, so callers test the result.
    return dynamic_cast<AudioProcessor*> (holder.processor.get());
}

AudioProcessorEditor* StandaloneWindow::getEditor() const
{
    return dynamic_cast<AudioProcessorEditor*> (editor.get());
}

bool StandaloneWindow::hasAudioDevice()
{
    return holder.deviceManager.getCurrentAudioDevice() != nullptr;
}

// Deletes nothing itself: the quit command goes to the application, which decides about quitting.
void StandaloneWindow::closeButtonPressed()
{
    if (auto* app = juce::JUCEApplication::getInstance())
        app->perform (juce::ApplicationCommandTarget::InvocationInfo (juce::StandardApplicationCommandIDs::quit));
}

void StandaloneWindow::setKitTitle (const juce::String& kitTitle)
{
    setName ("Vantor " + juce::String::charToString ((juce::juce_wchar) 0x2013) + " " + kitTitle);
}

void StandaloneWindow::enterFullScreen()
{
    setTitleBarButtonsRequired (juce::DocumentWindow::allButtons, false);

    const auto* main = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    // A width of zero would make the division below fail.
    if (main == nullptr || getWidth() <= 0)
        return;
    const int w = main->userArea.getWidth();
    // The width decides the scale and the height follows in proportion. With 1920 points
    // available, a window of 960 by 600 gives a factor of 2 and bounds of 1920 by 1200; the height
    // is not limited to the display here.
    const float s = (float) w / (float) getWidth();
    setBounds (getX(), getY(), w, juce::roundToInt ((float) getHeight() * s));

    auto& desktop = juce::Desktop::getInstance();
    if (desktop.getGlobalScaleFactor() != s)
        desktop.setGlobalScaleFactor (s);
    desktop.setKioskModeComponent (this);
}

void StandaloneWindow::setDoubleSized()
{
    // A window of 800 by 500 at scale 1 first becomes 1600 by 1000 points. After the scale changes
    // to 2 it goes back to 800 by 500 points, which cover 1600 by 1000 on the screen.
    const auto before = getBounds();
    setBounds (before.getX(), before.getY(), before.getWidth() * 2, before.getHeight() * 2);

    auto& desktop = juce::Desktop::getInstance();
    if (desktop.getGlobalScaleFactor() != 2.0f)
    {
        desktop.setGlobalScaleFactor (2.0f);
        // At scale 2 the old size in points is the doubled size on the screen: without this the
        // window would keep its doubled points and show a quarter of a four-times-larger editor.
        setBounds (before);
    }
}
