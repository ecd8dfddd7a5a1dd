#pragma once

#include <juce_graphics/juce_graphics.h>

// The program's two accent colours.
inline const juce::Colour AccentYellow { 0xffffca00 };
inline const juce::Colour AccentBlue { 0xff0089ff };

// The program's own colour ids, read with findColour. Both colour schemes of LookAndFeel set
// every id from MappingHighlightColourId on; the pad ids run in the order Normal, Mute,
// SoloSelected, SoloUnselected (each Inactive Inner, Inactive Outer, Triggered Inner, Triggered
// Outer), so pad views may compute an id from PadNormalInactiveInnerColourId.
enum VantorColourIds : int
{
    // Set by the overview display's own look-and-feel, not by the shared schemes.
    OverviewBackgroundColourId = 0x900f000,

    MappingHighlightColourId = 0x900f001,
    SelectedPadMappingHighlightColourId = 0x900f002,
    OSDPopupMenuButtonBezelColourId = 0x900fa00,
    OSDPopupMenuButtonHighlightTextColourId = 0x900fa01,
    OverlayAlertBackgroundColourId = 0x900fb00,
    OverlayAlertTextColourId = 0x900fb01,
    OverlayModalOverlayColourId = 0x900fb10,
    CarouselActivePageColourId = 0x900fc00,
    CarouselInactivePageColourId = 0x900fc01,
    // Set by the carousel on its indicator from the overview background.
    CarouselIndicatorPillColourId = 0x900fc02,
    RotarySliderInactiveFillColourId = 0x900fd00,
    RotarySliderInnerOutlineColourId = 0x900fd01,
    RotarySliderInnerOutlineDisabledColourId = 0x900fd02,

    PadNormalInactiveInnerColourId = 0x900fe00,
    PadNormalInactiveOuterColourId = 0x900fe01,
    PadNormalTriggeredInnerColourId = 0x900fe02,
    PadNormalTriggeredOuterColourId = 0x900fe03,
    PadMuteInactiveInnerColourId = 0x900fe04,
    PadMuteInactiveOuterColourId = 0x900fe05,
    PadMuteTriggeredInnerColourId = 0x900fe06,
    PadMuteTriggeredOuterColourId = 0x900fe07,
    PadSoloSelectedInactiveInnerColourId = 0x900fe08,
    PadSoloSelectedInactiveOuterColourId = 0x900fe09,
    PadSoloSelectedTriggeredInnerColourId = 0x900fe0a,
    PadSoloSelectedTriggeredOuterColourId = 0x900fe0b,
    PadSoloUnselectedInactiveInnerColourId = 0x900fe0c,
    PadSoloUnselectedInactiveOuterColourId = 0x900fe0d,
    PadSoloUnselectedTriggeredInnerColourId = 0x900fe0e,
    PadSoloUnselectedTriggeredOuterColourId = 0x900fe0f,
    PadLabelSlotNumberColourId = 0x900fe10,
    PadLabelNoteNameColourId = 0x900fe11,
    PadOutlineColourId = 0x900fe12,
    PadUnderlayColourId = 0x900fe13,
    PadKeyLabelWhiteBgColourId = 0x900fe14,
    PadKeyLabelBlackBgColourId = 0x900fe15,
    PadKeyLabelWhiteTextColourId = 0x900fe16,
    PadKeyLabelBlackTextColourId = 0x900fe17,

    DirectoryBrowserSeperatorColourId = 0x900fea0,
    DirectoryBrowserTouchItemColourId = 0x900fea1,
    DirectoryBrowserPathColourId = 0x900fea2,
    IOSActionColourId = 0x900ff00,
    IOSDestructiveActionColourId = 0x900ff01,
    IOSListBoxBackgroundColourId = 0x900ff02,
    IOSListSeperatorColourId = 0x900ff03,
    SplitViewHandleColourId = 0x9010000,
    SplitViewHandleActiveColourId = 0x9010001,
    PadTriggerModeOneShotColourId = 0xa00fe00,
    PadTriggerModeGatedColourId = 0xa00fe01,
};
