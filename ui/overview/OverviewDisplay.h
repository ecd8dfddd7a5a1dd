#pragma once

#include <map>
#include <memory>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/core/Object.h"
#include "engine/core/Timer.h"
#include "state/document/ValueTreeSignaler.h"
#include "state/editing/SampleEditTarget.h"
#include "state/locations/SampleSource.h"
#include "ui/overview/look/CircularProgressComponent.h"
#include "ui/overview/look/OSDLookAndFeel.h"
#include "ui/overview/viewers/OverviewCompressionViewer.h"
#include "ui/overview/viewers/OverviewPanViewer.h"
#include "ui/overview/viewers/OverviewShapeViewer.h"
#include "ui/overview/viewers/OverviewToneViewer.h"
#include "ui/overview/viewers/OverviewTuningViewer.h"
#include "ui/overview/viewers/OverviewVolumeViewer.h"
#include "ui/overview/SliderEnterExitListener.h"
#include "ui/overview/waveform/WaveformEditor.h"
#include "ui/browser/OverviewSampleViewer.h"
#include "ui/toolkit/DrawableButton.h"
#include "ui/toolkit/Label.h"
#include "ui/toolkit/TextButton.h"

class AssignmentDispatcher;
class OverviewAssignmentViewer;
class AudioProcessor;
class OverlayAlert;
class SampledSound;
class SampledSoundThumbnail;

// The upper area of the selected pad's sample editor: the pad's waveform, and while a parameter
// slider is hovered (or moved by MIDI) a picture of that parameter's effect. Offers loading and
// pasting when the pad has no usable sample, an error line when it failed, a length caption
// after a load and a playhead ring while the pad plays; files dropped on it load into the pad.
class OverviewDisplay : public juce::Component,
                        public juce::FileDragAndDropTarget,
                        public juce::Value::Listener,
                        public juce::ChangeListener,
                        public juce::AsyncUpdater,
                        public Object
{
public:
    OverviewDisplay (AudioProcessor&, std::shared_ptr<SampledSound>, int slot, std::shared_ptr<AssignmentDispatcher>);
    ~OverviewDisplay() override;

    juce::String getTypeName() const override { return "OverviewDisplay"; }

    Nano::Signal<void (bool)> pagingHoverChanged;

    void setSound (std::shared_ptr<SampledSound>);
    std::shared_ptr<SampledSound> getSound() const { return sound; }

    // One registration per slider: the picture it stands for, keyed by its parameter.
    void addSliderViewer (juce::Component& slider, juce::AudioProcessorParameter* parameter, juce::Component& viewer);
    // The cents that land the pad's pitch on the nearest semitone (within 50 cents), else v.
    float snapTuning (float cents);

    void onSliderEnter (juce::Component* viewer);
    void hideViewer();
    void showViewer();
    void onParameterSetFromMidi (juce::AudioProcessorParameter*);
    void returnToSampleView();
    void setMappingMode (bool learning);
    void updatePlayhead();
    void update();
    void rebuildThumbnail();

    // Loading.
    void auditionSelectedPad();
    void loadChosenSource (const SampleSource&);
    void loadFileIntoSelectedPad (const juce::String& path);
    void loadSample (const SampleSource&, int mode);
    void hideLengthLabel();
    void showPasteHint();

    static juce::String formatLength (double seconds);

    // Parts, for the panel and tests.
    juce::Component* getCurrentViewer() const noexcept { return currentViewer; }
    juce::Component* getPendingViewer() const noexcept { return pendingViewer; }
    WaveformEditor& getWaveformEditor() noexcept { return sampleViewer->getWaveformEditor(); }
    OverviewSampleViewer& getSampleViewer() noexcept { return *sampleViewer; }
    juce::ComponentAnimator& getAnimator() noexcept { return animator; }
    // The learn page, made when the display has a dispatcher.
    OverviewAssignmentViewer* getAssignmentViewer() const noexcept { return assignmentViewer.get(); }
    OverviewShapeViewer& getShapeViewer() noexcept { return shapeViewer; }
    OverviewPanViewer& getPanViewer() noexcept { return panViewer; }
    OverviewVolumeViewer& getVolumeViewer() noexcept { return volumeViewer; }
    OverviewCompressionViewer& getCompressionViewer() noexcept { return compressionViewer; }
    OverviewTuningViewer& getTuningViewer() noexcept { return tuningViewer; }
    OverviewToneViewer& getToneViewer() noexcept { return toneViewer; }
    Label& getLengthLabel() noexcept { return lengthLabel; }
    Label& getErrorLabel() noexcept { return errorLabel; }
    TextButton& getLoadButton() noexcept { return loadButton; }
    juce::Component& getActionArea() noexcept { return actionArea; }
    CircularProgressComponent& getPlayheadIndicator() noexcept { return playheadIndicator; }
    SampleEditTarget& getEditTarget() noexcept { return editTarget; }
    bool isFileDragOver() const noexcept { return fileDragOver; }
    void showSampleMenu();

    void paint (juce::Graphics&) override;
    void resized() override;
    bool isInterestedInFileDrag (const juce::StringArray&) override;
    void fileDragEnter (const juce::StringArray&, int, int) override;
    void fileDragExit (const juce::StringArray&) override;
    void filesDropped (const juce::StringArray&, int, int) override;
    void valueChanged (juce::Value&) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void handleAsyncUpdate() override { update(); }

    // The clock of the MIDI switch gate; monotonic, replaceable by tests.
    static inline double (*millisecondCounter)() = &juce::Time::getMillisecondCounterHiRes;

private:
    void refreshThumbnail();
    bool isUsable() const;
    juce::String failedSampleName() const;
    juce::Rectangle<int> getContentArea() const { return sampleViewer->getContentArea() + sampleViewer->getPosition(); }

    AudioProcessor& processor;
    Timer hoverTimer, returnTimer;
    std::shared_ptr<SampledSound> sound;
    int slot;
    std::shared_ptr<AssignmentDispatcher> dispatcher;
    std::shared_ptr<SampledSoundThumbnail> thumbnail;
    SampleEditTarget editTarget;
    // The default page; made in the constructor, once the animator it follows exists.
    std::unique_ptr<OverviewSampleViewer> sampleViewer;
    OverviewShapeViewer shapeViewer;
    OverviewPanViewer panViewer;
    OverviewVolumeViewer volumeViewer;
    OverviewCompressionViewer compressionViewer;
    OverviewTuningViewer tuningViewer;
    OverviewToneViewer toneViewer;
    std::map<juce::AudioProcessorParameter*, juce::Component*> sliderViewers;
    juce::Component* currentViewer = nullptr;
    juce::Component* pendingViewer = nullptr;
    std::vector<std::unique_ptr<SliderEnterExitListener>> enterExitListeners;
    std::vector<juce::Component::SafePointer<juce::Component>> listenedSliders;
    OSDLookAndFeel lookAndFeel;
    CircularProgressComponent playheadIndicator;
    juce::Component actionArea;
    TextButton loadButton;
    DrawableButton pasteButton { "Paste" };
    Label errorLabel;
    juce::ComponentAnimator animator;
    Label lengthLabel;
    Timer lengthLabelTimer;
    Timer playheadTimer;
    bool fileDragOver = false;
    double lastMidiSwitchMs = -1.0e9;
    static constexpr double hoverDelayMs = 150.0;
    double hoverStartedMs = 0.0;
    bool auditionAfterLoad = false;
    juce::Value reversedValue;
    ValueTreeSignaler soundSignaler;
    std::unique_ptr<OverlayAlert> pasteHint;
    std::unique_ptr<Object> soundReceiver;
    bool learning = false;
    // The learn page; last, so it goes first and lies over the other children.
    std::unique_ptr<OverviewAssignmentViewer> assignmentViewer;
};
