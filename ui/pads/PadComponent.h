#pragma once

#include <array>
#include <functional>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "mapping/AssignmentConsumer.h"
#include "state/editing/SampleEditTarget.h"
#include "state/locations/SampleSource.h"
#include "ui/editor/CachedTextLayout.h"
#include "ui/pads/MuteSoloButton.h"
#include "ui/pads/PadComponentAnimationStrip.h"

class AudioProcessor;
class AudioProcessorEditor;
class DirectoryBrowserPresenter;
class SampledSound;

// One pad cell: shows a pad's sample name, flashes on a hit, plays when clicked (the click
// position sets the velocity), toggles mute, solo or trigger mode in those modes, takes dropped
// files, starts reorder drags and offers the pad menu. It only reports through its signals; the
// grid acts on them. Message thread only.
class PadComponent : public juce::Component,
                     public juce::DragAndDropContainer,
                     public juce::FileDragAndDropTarget,
                     public SampleEditTarget,
                     public AssignmentConsumer,
                     public juce::Value::Listener,
                     public juce::SettableTooltipClient
{
public:
    enum Mode { playMode = 0, muteMode = 1, soloMode = 2, triggerModeMode = 3 };
    enum Kind { mainPad = 0, auxiliaryCell = 1 };
    static constexpr int numMouseSources = 16;
    static constexpr double flashMs = 150.0;
    static constexpr int dragThreshold = 40;

    // The grid's flash strips and icons, lent to every pad.
    struct SharedLook
    {
        PadComponentAnimationStrip* normal = nullptr;
        PadComponentAnimationStrip* muteUnmuted = nullptr;
        PadComponentAnimationStrip* muteMuted = nullptr;
        PadComponentAnimationStrip* soloOther = nullptr;
        PadComponentAnimationStrip* soloThis = nullptr;
        juce::Drawable* muteIcon = nullptr;
        juce::Drawable* soloIcon = nullptr;
    };

    class LabelComponent : public juce::Component, public juce::Value::Listener, public Object
    {
    public:
        explicit LabelComponent (PadComponent& owner);
        juce::String getTypeName() const override { return "LabelComponent"; }

        juce::Value& getNameValue() { return name; }
        const CachedTextLayout& getTextLayout() const noexcept { return text; }
        void valueChanged (juce::Value&) override;
        void paint (juce::Graphics& g) override;
        void resized() override;

    private:
        juce::Value name;
        PadComponent& pad;
        CachedTextLayout text;
        float nameHeight = 13.0f, lineSpacing = 0.0f;
    };

    PadComponent (AudioProcessor& processor, int slot, std::shared_ptr<AssignmentDispatcher> dispatcher, bool isAuxiliaryCell,
                  const SharedLook* look);
    ~PadComponent() override;

    juce::String getTypeName() const override { return "PadComponent"; }

    // Velocity of a press at (x, y) on a pad of w by h: 0 fixed 0.9, 1 radial, 2 linear.
    static float velocityForClick (int mode, int x, int y, int w, int h);

    void setSound (std::shared_ptr<SampledSound> sound);
    std::shared_ptr<SampledSound> getSound() const { return sound; }
    // The pad index (0-15; an auxiliary cell's cell index).
    int getSlot() const noexcept { return padSlot; }
    // The slot of the shown sound, -1 for an empty pad.
    int getSoundSlot() const;
    int getKind() const noexcept { return kind; }

    void setSelected (bool selected);
    bool isSelected() const noexcept { return selected; }
    void setHighlighted (bool highlighted);
    bool isHighlighted() const noexcept { return highlighted; }
    void setMode (int mode);
    int getMode() const noexcept { return mode; }
    void setVelocityMode (int mode) { velocityMode = mode; }
    int getVelocityMode() const noexcept { return velocityMode; }
    void setMuteSoloVisible (bool visible);
    bool isMuteSoloVisible() const noexcept { return muteSoloVisible; }
    MuteSoloButton* getMuteButton() const noexcept { return muteButton.get(); }
    MuteSoloButton* getSoloButton() const noexcept { return soloButton.get(); }
    LabelComponent& getLabel() noexcept { return label; }

    // The flash: the clock is the high-resolution clock in ms unless a test sets one.
    static double now();
    static void setClockForTests (std::function<double()> clock);
    void restartFlash() { restartFlash (now()); }
    void restartFlash (double nowMs);
    // One tick of the flash bookkeeping; true when the pad repainted.
    bool updateFlash (double nowMs);
    double getHitTime() const noexcept { return hitTime; }
    bool isFlashActive() const noexcept { return flashActive; }

    // Paints so far; the figures watch which pads a flash repaints.
    int getPaintCount() const noexcept { return paintCount; }

    void trigger (float velocity);
    int getPressCount() const noexcept { return pressCount; }

    void showContextMenu();
    // The pad menu as it would be shown.
    juce::PopupMenu buildContextMenu();
    void startRename();
    juce::TextEditor* getRenameEditor() const noexcept { return renameEditor.get(); }
    void showContentTransition (bool withSound, std::shared_ptr<SampledSound> sound);
    void clearContentTransition();
    int getTransitionState() const noexcept { return transitionState; }
    juce::Image createDragImage();

    // Where a pad's learn overlay is drawn; the learn painting fills it in.
    void paintAssignmentOverlay (juce::Graphics& g, juce::Rectangle<int> area);

    // Opens the sample browser in the editor at a start folder for this pad's sound; the chosen
    // sample comes back through sampleChosen. Only the newest browser is kept.
    void openSampleBrowser (AudioProcessorEditor& editor, const juce::String& startFolder);
    const std::shared_ptr<DirectoryBrowserPresenter>& getBrowserPresenter() const noexcept { return browserPresenter; }
    // The browser reports the chosen sample through the pad.
    void reportSampleChosen (const SampleSource& source) { sampleChosen.fire (this, source); }

    static bool isUsableFile (AudioProcessor& processor, const juce::String& path);
    // The text from the last "." after the last separator, empty when there is none.
    static juce::String extensionOf (const juce::String& path);

    // Component.
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;
    void lookAndFeelChanged() override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
    void valueChanged (juce::Value&) override;

    // Files from outside the program.
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;
    void dragOperationEnded (const juce::DragAndDropTarget::SourceDetails&) override;

    // AssignmentConsumer.
    void assignmentChanged() override;
    void showAssignmentMenu (juce::Array<juce::PopupMenu::Item> items) override;

    Nano::Signal<void (PadComponent*, float)> padTriggered;
    Nano::Signal<void (PadComponent*)> padReleased;
    Nano::Signal<void (int)> selectRequested;
    Nano::Signal<void (PadComponent*, juce::Point<float>)> dragMoved;
    Nano::Signal<void (PadComponent*, const SampleSource&)> sampleChosen;
    Nano::Signal<void (PadComponent*, int)> fileDragEntered;
    Nano::Signal<void (PadComponent*, const juce::StringArray&)> fileDragFilesEntered;
    Nano::Signal<void (PadComponent*)> dragEnded;
    Nano::Signal<void()> fileDragExited;
    Nano::Signal<void (PadComponent*, const juce::StringArray&)> filesDroppedOnPad;

private:
    friend class LabelComponent;

    void paintInnerFrame (juce::Graphics& g, juce::Colour colour, float thickness);
    PadComponent* padAt (juce::Point<int> positionInPad) const;
    void applyToPadUnderMouse (const juce::MouseEvent& e, const std::function<void (int)>& action);
    void togglePlaybackMode (const std::shared_ptr<SampledSound>& target);
    int countTouchesOnPads() const;
    bool enabledWithParent() const;
    AudioProcessorEditor* findEditor() const;
    bool isMuted() const;
    bool isSoloed() const;

    AudioProcessor& processor;
    const int padSlot;
    int velocityMode = 0;
    const int kind;
    const SharedLook* look;
    int mode = playMode;
    std::shared_ptr<SampledSound> sound;
    juce::Value playbackMode;
    bool selected = false, highlighted = false, dragStarted = false, muteSoloVisible = true;
    double hitTime = -1.0;
    bool flashActive = false;
    std::unique_ptr<MuteSoloButton> muteButton, soloButton;
    LabelComponent label;
    std::unique_ptr<juce::TextEditor> renameEditor;
    int transitionState = 0;
    std::unique_ptr<juce::Component> overlayA, overlayB;
    int lastToggledSlot = -1;
    std::array<bool, numMouseSources> pressedSources {};
    int pressCount = 0;
    int paintCount = 0;
    std::shared_ptr<DirectoryBrowserPresenter> browserPresenter;
};
