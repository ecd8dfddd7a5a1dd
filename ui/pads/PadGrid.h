#pragma once

#include <map>
#include <memory>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/core/Object.h"
#include "engine/core/Timer.h"
#include "mapping/AssignmentConsumer.h"
#include "state/document/ValueTreeSignaler.h"
#include "state/editing/Clipboard.h"
#include "ui/pads/PadComponent.h"
#include "ui/pads/PadComponentAnimationStrip.h"

class AudioProcessor;
class OverlayAlert;
class SampledSound;
class SliceHints;

// A row or matrix of pads and everything that concerns more than one pad: layout, the shared
// look, selection, the flash bookkeeping, hits, loading samples and files, the slicing offer and
// drag-reordering with its renumber notice. Pad 0 sits bottom left. Message thread only.
class PadGrid : public juce::Component,
                public juce::DragAndDropTarget,
                public juce::Timer,
                public juce::ChangeListener,
                public Object
{
public:
    enum Kind { mainGrid = 2, auxiliaryGrid = 3 };
    static constexpr int flashTickMs = 125;
    static constexpr int keyLabelRowHeight = 13;
    static constexpr int gap = 2;

    // The pad number and note name under a pad in the single-row arrangement; a MIDI-learn
    // target for pad selection.
    class KeyLabel : public juce::Component, public AssignmentConsumer
    {
    public:
        KeyLabel (int index, AudioProcessor& processor, std::shared_ptr<AssignmentDispatcher> dispatcher);
        juce::String getTypeName() const override { return "KeyLabel"; }
        void mouseDown (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;
        void assignmentChanged() override { repaint(); }
        int getIndex() const noexcept { return index; }

        Nano::Signal<void (int)> clicked;

    private:
        const int index;
        AudioProcessor& processor;
    };

    // Outlines the cell a drop would swap with or copy onto.
    class Placeholder : public juce::Component, public Object
    {
    public:
        juce::String getTypeName() const override { return "Placeholder"; }
        void paint (juce::Graphics&) override;
    };

    // The I-shaped mark of an insertion boundary, 20 px wide and centred on it.
    class InsertIndicator : public juce::Component, public Object
    {
    public:
        juce::String getTypeName() const override { return "InsertIndicator"; }
        void paint (juce::Graphics&) override;
    };

    // The pad number and note a moved pad had before the move.
    class OldIndexAndNoteBadge : public juce::Component, public Object
    {
    public:
        OldIndexAndNoteBadge (int oldIndex, int oldNote) : oldIndex (oldIndex), oldNote (oldNote) {}
        juce::String getTypeName() const override { return "OldIndexAndNoteBadge"; }
        void paint (juce::Graphics&) override;
        const int oldIndex, oldNote;
    };

    // One move: its undo transaction and the played pads it renumbered (old slot to new slot).
    // The view state holds it, so a new editor shows the notice again.
    class OverlayStruct : public juce::ReferenceCountedObject, public Object
    {
    public:
        juce::String getTypeName() const override { return "OverlayStruct"; }
        juce::UndoManager undoManager;
        std::map<int, int> moves;
        // Every sound the move renumbered; an undo checks them first.
        struct Placement
        {
            juce::ValueTree sound;
            int from = -1, to = -1;
        };
        std::vector<Placement> placed;
        using Ptr = juce::ReferenceCountedObjectPtr<OverlayStruct>;
    };

    PadGrid (AudioProcessor& processor, std::shared_ptr<AssignmentDispatcher> dispatcher, int kind, int numPads);
    ~PadGrid() override;

    juce::String getTypeName() const override { return "PadGrid"; }

    int getKind() const noexcept { return kind; }
    int getNumPads() const noexcept { return (int) pads.size(); }
    int getColumns() const noexcept { return columns; }
    int getRows() const noexcept { return rows; }

    void setGridSize (int columns, int rows);
    // The grid item of pad i: pad 0 bottom left, rows filled upwards.
    static int cellItemForPad (int index, int columns, int rows);

    void selectPad (int index);
    void deselect();
    void setShowsSelection (bool show);
    bool showsSelection() const noexcept { return selectionShown; }
    void setPadMode (int mode);
    int getPadMode() const noexcept { return padMode; }
    void setVelocityMode (int mode);
    int getVelocityMode() const;
    PadComponent* getPad (int index) const;
    PadComponent* getSelectedPad() const noexcept { return selectedPad; }
    int getSelectedSlot() const;
    // The selected pad's index, -1 when none.
    int getSelectedIndex() const;
    KeyLabel* getKeyLabel (int index) const;
    void selectPrevious();
    void selectNext();
    void selectRowBelow();
    void selectRowAbove();
    void copySelectedPad();
    void pasteToSelectedPad();
    void clearSelectedPad();
    PadComponent* findLearnTargetPad() const;
    void highlightPads (int start, int count);
    void clearHighlights();

    void chooseSampleForPad (PadComponent* pad);
    void loadFileIntoPad (PadComponent* pad, const juce::String& path, bool offerSlicing);
    void assignSampleToPad (PadComponent* pad, const SampleSource& source, const juce::String& name, bool offerSlicing);
    void pasteFromClipboard (int firstPadIndex);
    virtual void refresh();

    // The pad slot a load through this pad fills; -1 when it fills none.
    virtual int targetSlotOf (PadComponent* pad) const;

    // Audio files among the paths, folders searched (no link cycles) until limit files are found.
    std::vector<juce::String> collectAudioFiles (const juce::StringArray& paths, int limit) const;
    void handleFileDragEntered (PadComponent* pad, const juce::StringArray& files);
    void handleFilesDropped (PadComponent* pad, const juce::StringArray& files);
    void handlePadTriggered (PadComponent* pad, float velocity);
    void handlePadReleased (PadComponent* pad);
    void handleSampleChosen (PadComponent* pad, const SampleSource& source);

    void flashPad (int index, int origin);
    // One tick of the flash bookkeeping at the given time; the timer passes the clock.
    void updateFlashes (double nowMs);

    // Slicing offer.
    void offerSlicing();
    void clearSlicingOffer();
    OverlayAlert* getSlicingOffer() const noexcept { return slicingOffer.get(); }
    void setSliceHintsForTests (std::shared_ptr<SliceHints> hints, std::shared_ptr<SampledSound> sound);

    // Reordering.
    void dragMove (PadComponent* pad, juce::Point<float> position);
    void dropPad (PadComponent* pad);
    void previewDragTarget();
    void layOutPadsInCells();
    void showPlaceholder (bool show, int cell);
    juce::Rectangle<float> cellBoundsOfPad (int index) const;
    void swapPads (PadComponent* dragged, PadComponent* target);
    void insertPadAt (PadComponent* dragged, int boundary);
    void copyPadOnto (PadComponent* dragged, PadComponent* target);
    void showRenumberNotice (OverlayStruct& overlay, bool badgesVisible);
    void syncRenumberNotice();
    void hideRenumberNotice();
    // The notice's Undo: refused (with a banner) when the pads changed since the move.
    bool undoMove (OverlayStruct::Ptr overlay);
    OverlayAlert* getRenumberNotice() const noexcept { return renumberNotice.get(); }
    const std::vector<std::unique_ptr<OldIndexAndNoteBadge>>& getBadges() const noexcept { return badges; }
    bool isBusy() const noexcept { return busy; }
    int getLastTarget() const noexcept { return lastTarget; }
    int getLastInsert() const noexcept { return lastInsert; }
    InsertIndicator& getInsertIndicator() noexcept { return insertIndicator; }
    Placeholder& getPlaceholder() noexcept { return placeholder; }
    juce::ComponentAnimator& getAnimator() noexcept { return animator; }

    PadComponentAnimationStrip& getNormalStrip() noexcept { return normalStrip; }

    // juce::Component
    void parentHierarchyChanged() override;
    void lookAndFeelChanged() override;
    void enablementChanged() override;
    void paint (juce::Graphics&) override;
    void modifierKeysChanged (const juce::ModifierKeys&) override;
    void resized() override;

    // juce::DragAndDropTarget
    bool isInterestedInDragSource (const SourceDetails&) override;
    void itemDropped (const SourceDetails&) override {}

    void timerCallback() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    Nano::Signal<void (PadComponent*)> padSelected;
    std::function<bool (PadComponent*)> selectionFilter;

protected:
    AudioProcessor& processor;
    std::shared_ptr<AssignmentDispatcher> dispatcher;
    const int kind;
    std::vector<std::unique_ptr<PadComponent>> pads;
    std::vector<std::unique_ptr<KeyLabel>> keyLabels;

    void updateColours();
    juce::ValueTree getSoundsTree();
    class AudioProcessorEditor* findEditor() const;

private:
    void finishInsertAnimation();

    PadComponentAnimationStrip normalStrip, muteStrip, soloUnselectedStrip, soloSelectedStrip;
    std::unique_ptr<juce::Drawable> muteIcon, soloIcon;
    PadComponent::SharedLook look;
    int columns = -1, rows = -1;
    juce::Grid layout;
    bool busy = false;
    bool selectionShown = true;
    int padMode = 0;
    juce::ComponentAnimator animator;
    Placeholder placeholder;
    InsertIndicator insertIndicator;
    PadComponent* draggedPad = nullptr;
    bool lastCopy = false;
    int lastTarget = -1, lastInsert = -1;
    ::Timer previewTimer;
    ValueTreeSignaler viewStateSignaler;
    PadComponent* selectedPad = nullptr;
    bool noticeShown = false;
    std::unique_ptr<OverlayAlert> renumberNotice;
    std::unique_ptr<OverlayAlert> undoRefusal;
    std::vector<std::unique_ptr<OldIndexAndNoteBadge>> badges;
    bool holdsUiPool = false;
    std::shared_ptr<SliceHints> slicingHints;
    std::shared_ptr<SampledSound> slicingSound;
    std::unique_ptr<OverlayAlert> slicingOffer;
    std::unique_ptr<Clipboard::AsyncResult> pendingPaste;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PadGrid)
};
