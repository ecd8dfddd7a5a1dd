#include "ui/browser/DirectoryBrowserPresenter.h"

#include "engine/AudioProcessor.h"
#include "engine/pads/SampledSound.h"
#include "state/locations/PathHelpers.h"
#include "ui/editor/AudioProcessorEditor.h"

DirectoryBrowserPresenter::DirectoryBrowserPresenter()
{
    animator.addChangeListener (this);
}

DirectoryBrowserPresenter::~DirectoryBrowserPresenter()
{
    animator.cancelAllAnimations (true);
    animator.removeChangeListener (this);
    overlay.reset();
    visibilityChanged.disconnectAll();
    sampleChosen.disconnectAll();
}

void DirectoryBrowserPresenter::present (AudioProcessorEditor& editor, const juce::String& startFolder, std::shared_ptr<SampledSound> sound)
{
    if (fading)
    {
        // The fade of the browser being replaced ends here; its choice still comes next turn.
        fading = false;
        animator.cancelAllAnimations (true);
        if (pending)
            finishLater();
    }
    ++generation;

    auto next = std::make_unique<DirectoryBrowserOverlayComponent> (folderToOpen (startFolder), &editor.getProcessor(), std::move (sound));
    overlay = std::move (next);
    overlay->sampleChosen.connect (this, [this] (const SampleSource& choice) { dismiss (choice); });

    auto& content = editor.getContentComponent();
    content.addAndMakeVisible (*overlay);
    overlay->toFront (false);
    overlay->setBounds (DirectoryBrowserOverlayComponent::browserAreaOf (editor));

    visibilityChanged.fire (true);
}

juce::String DirectoryBrowserPresenter::folderToOpen (const juce::String& startFolder)
{
    // Pads and labels hand over their sample's own path; the browser lists folders only.
    if (juce::File::isAbsolutePath (startFolder) && juce::File (startFolder).existsAsFile())
        return getPathParentText (startFolder);
    return startFolder;
}

bool DirectoryBrowserPresenter::isShowingBrowser() const
{
    return overlay != nullptr && overlay->isVisible() && ! fading;
}

void DirectoryBrowserPresenter::dismiss (const SampleSource& choice)
{
    visibilityChanged.fire (false);

    chosen = choice;
    pending = true;

    if (overlay != nullptr)
    {
        if (! fading && overlay->isShowing())
        {
            animator.animateComponent (overlay.get(), overlay->getBounds(), 0.0f, fadeOutMs, true, 1.0, 1.0);
            fading = true;
        }
        overlay->setVisible (false);
    }

    // Without a fade the animator never calls back; a running fade reports when it ends.
    if (! fading)
        finishLater();
}

void DirectoryBrowserPresenter::changeListenerCallback (juce::ChangeBroadcaster*)
{
    if (! fading)
        return;

    visibilityChanged.fire (false);
    if (animator.isAnimating())
        return;

    fading = false;
    overlay.reset();
    reportChoice();
}

void DirectoryBrowserPresenter::finishLater()
{
    // The overlay may be on the stack of this call (a row click), so it goes on the next turn.
    const auto alive = getLivenessToken();
    const int at = generation;
    juce::MessageManager::callAsync ([this, alive, at] {
        if (! alive->load())
            return;
        if (at == generation && ! fading && overlay != nullptr && ! overlay->isVisible())
            overlay.reset();
        reportChoice();
    });
}

void DirectoryBrowserPresenter::reportChoice()
{
    if (! pending)
        return;
    pending = false;
    if (chosen.isValid())
        sampleChosen.fire (chosen);
}
