/*
 * Routes 16 pads from the plug-in's track to tracks of their own in the Reaper project, two
 * channels per pad. No list of pad tracks is kept: findPadSend() recognises them anew from their
 * routing each time, so tracks may be moved, added or deleted by the user in between. Building,
 * renaming, swapping and removing all rest on that search. The project and track pointers are
 * fetched once, at construction, and used from then on.
 */
#include "host/reaper/ReaperMultiOut.h"

#include "engine/AudioProcessor.h"
#include "engine/core/LogLine.h"
#include "engine/core/TrackedPointer.h"
#include "engine/pads/SampledSound.h"
#include "engine/voices/VoiceDispatcher.h"
#include "state/document/StateIdentifiers.h"

namespace ids = StateIdentifiers;

namespace Host::Reaper
{
MultiOut::MultiOut (std::shared_ptr<Interface> hostInterface, AudioProcessor& owner)
    : Host::MultiOut (owner), host (std::move (hostInterface))
{
    if (host != nullptr)
    {
        project = host->getProject();
        pluginTrack = host->getTrack();
    }

    watchTimer.timeout.connect (this, [this] { pollChannelCount(); });
    // A track that is already wider than stereo is not watched, and nothing is built for it here.
    if (getPluginTrackChannels() <= 2)
        watchTimer.startTimer (pollIntervalMs);
}

MultiOut::~MultiOut()
{
    watchTimer.stopTimer();
}

int MultiOut::getPluginTrackChannels()
{
    return (int) VANTOR_REAPER_CALL (GetMediaTrackInfo_Value, pluginTrack, "I_NCHAN");
}

void MultiOut::pollChannelCount()
{
    if (getPluginTrackChannels() <= 2)
        return;

    // Stopped before the routing is built: buildRouting() leaves the track at 32 channels, so each
    // later tick would build again.
    watchTimer.stopTimer();
    // Reaches setEnabled (true) through the state's own signal; a build that finds every pad
    // track only renames them.
    processor.getState().getChildWithName (ids::sounds).setProperty (ids::multiOut, true, nullptr);
    buildRouting();
}

int MultiOut::findPadSend (int pad)
{
    if (! juce::isPositiveAndBelow (pad, numPads))
        return -1;

    const int count = VANTOR_REAPER_CALL (GetNumTracks);
    for (int i = 0; i < count; ++i)
    {
        auto* track = VANTOR_REAPER_CALL (GetTrack, project, i);
        if (track == nullptr)
            continue;

        // A pad's track has exactly one receive, coming from the plug-in's track at the pad's
        // channel pair, and holds no media items and no instrument. Pad 3 is the one fed from
        // channel 6, counted from zero. Once the user records on such a track it no longer
        // matches, so setEnabled (false) will not delete it.
        if (VANTOR_REAPER_CALL (GetTrackNumSends, track, -1) == 1
            && VANTOR_REAPER_CALL (GetTrackNumMediaItems, track) <= 0
            && VANTOR_REAPER_CALL (TrackFX_GetInstrument, track) == -1
            && VANTOR_REAPER_CALL (GetSetTrackSendInfo, track, -1, 0, "P_SRCTRACK", nullptr) == (void*) pluginTrack
            && (int) VANTOR_REAPER_CALL (GetTrackSendInfo_Value, track, -1, 0, "I_SRCCHAN") == 2 * pad)
            return i;
    }

    return -1;
}

void MultiOut::buildRouting()
{
    routed = true;
    // The host counts track numbers from 1 but indices from 0, so this number is also the index
    // just below the plug-in's track. A plug-in track at index 4 has number 5, and the track of
    // pad 0 goes in at index 5.
    const int base = (int) VANTOR_REAPER_CALL (GetMediaTrackInfo_Value, pluginTrack, "IP_TRACKNUMBER");
    // Widened before the loop because renamePadOutput() does nothing while the track has 2
    // channels or fewer. 16 pads of two channels make the 32.
    VANTOR_REAPER_CALL (SetMediaTrackInfo_Value, pluginTrack, "I_NCHAN", 32.0);

    auto& dispatcher = processor.getVoiceDispatcher();
    for (int i = 0; i < numPads; ++i)
    {
        // A track that is found stays where it is and keeps its settings; only its name is set
        // again below.
        const int index = findPadSend (i);
        if (index < 0 || VANTOR_REAPER_CALL (GetTrack, project, index) == nullptr)
        {
            VANTOR_REAPER_CALL (InsertTrackAtIndex, base + i, false);
            auto* track = VANTOR_REAPER_CALL (GetTrack, project, base + i);
            const int send = VANTOR_REAPER_CALL (CreateTrackSend, pluginTrack, track);
            VANTOR_LOG (0) << "sendIndex" << send;
            VANTOR_REAPER_CALL (SetTrackSendInfo_Value, pluginTrack, 0, send, "I_SRCCHAN", 2.0 * i);
        }

        const auto sound = dispatcher.getSound (i);
        renamePadOutput (i, sound != nullptr ? sound->getState().getProperty (ids::name).toString() : unusedPadName());
    }

    // The plug-in's track stops feeding its parent, or each pad would be heard twice, once
    // directly and once through its own track. The call takes a pointer to the value, of the type
    // the parameter asks for.
    bool mainSend = false;
    VANTOR_REAPER_CALL (GetSetMediaTrackInfo, pluginTrack, "B_MAINSEND", &mainSend);
    int channels = 32;
    VANTOR_REAPER_CALL (GetSetMediaTrackInfo, pluginTrack, "I_NCHAN", &channels);
}

void MultiOut::scheduleUpdate()
{
    if (routed || (getPluginTrackChannels() > 0 && VANTOR_REAPER_CALL (GetNumTracks) > 0))
    {
        buildRouting();
        return;
    }

    // The delayed call holds a tracked pointer, since this object may be gone when the time is up.
    // It calls this method again, so the wait repeats every 10 ms until the host answers with
    // channels and tracks.
    TrackedPointer<MultiOut> self (this);
    juce::Timer::callAfterDelay (retryDelayMs, [self] {
        if (auto* alive = self.get())
            alive->scheduleUpdate();
    });
}

void MultiOut::setEnabled (bool on)
{
    if (on)
    {
        scheduleUpdate();
        return;
    }

    routed = true;
    for (int i = 0; i < numPads; ++i)
    {
        // Searched again for each pad, because deleting a track shifts the indices of those below
        // it.
        const int index = findPadSend (i);
        if (index < 0)
            continue;
        if (auto* track = VANTOR_REAPER_CALL (GetTrack, project, index))
            VANTOR_REAPER_CALL (DeleteTrack, track);
    }

    bool mainSend = true;
    VANTOR_REAPER_CALL (GetSetMediaTrackInfo, pluginTrack, "B_MAINSEND", &mainSend);
    int channels = 2;
    VANTOR_REAPER_CALL (GetSetMediaTrackInfo, pluginTrack, "I_NCHAN", &channels);
}

void MultiOut::renamePadOutput (int pad, const juce::String& name)
{
    if (getPluginTrackChannels() <= 2)
        return;

    const int index = findPadSend (pad);
    if (index < 0)
        return;

    if (auto* track = VANTOR_REAPER_CALL (GetTrack, project, index))
    {
        // The host function both reads and writes names through a mutable buffer, so the name is
        // copied into one; the last argument, true, selects writing.
        auto text = ("Vantor: " + name).toStdString();
        VANTOR_REAPER_CALL (GetSetMediaTrackInfo_String, track, "P_NAME", text.data(), true);
    }
}

// Exchanges the channel pairs of the two pads' tracks and then their places in the project. Each
// track carries its name, effects and level over to the other pad, and the order of the tracks
// still follows the pads.
void MultiOut::swapPadOutputs (int a, int b)
{
    const int lo = juce::jmin (a, b), hi = juce::jmax (a, b);
    const int il = findPadSend (lo), ih = findPadSend (hi);
    auto* tl = il >= 0 ? VANTOR_REAPER_CALL (GetTrack, project, il) : nullptr;
    auto* th = ih >= 0 ? VANTOR_REAPER_CALL (GetTrack, project, ih) : nullptr;

    // The host gets no null track: without both tracks there is nothing to swap.
    if (tl == nullptr || th == nullptr || tl == th)
        return;

    // The host reorders only selected tracks, so the user's selection is noted here and put back
    // at the end.
    std::vector<Track*> selected;
    const int count = VANTOR_REAPER_CALL (GetNumTracks);
    for (int i = 0; i < count; ++i)
        if (auto* track = VANTOR_REAPER_CALL (GetTrack, project, i); track != nullptr && VANTOR_REAPER_CALL (IsTrackSelected, track))
            selected.push_back (track);

    VANTOR_REAPER_CALL (SetTrackSendInfo_Value, tl, -1, 0, "I_SRCCHAN", 2.0 * hi);
    VANTOR_REAPER_CALL (SetTrackSendInfo_Value, th, -1, 0, "I_SRCCHAN", 2.0 * lo);

    VANTOR_REAPER_CALL (SetOnlyTrackSelected, tl);
    // A track is put in front of the given index. With the tracks at 3 and 5, the first goes in
    // front of 6 and lands at 5, which moves the second up to 4; that one then goes in front of 3.
    VANTOR_REAPER_CALL (ReorderSelectedTracks, ih + 1, 0);
    VANTOR_REAPER_CALL (SetOnlyTrackSelected, th);
    VANTOR_REAPER_CALL (ReorderSelectedTracks, il, 0);

    if (! selected.empty())
    {
        VANTOR_REAPER_CALL (SetOnlyTrackSelected, selected.front());
        for (auto* track : selected)
            VANTOR_REAPER_CALL (SetTrackSelected, track, true);
    }
    else
    {
        // Nothing was selected before, so the track left selected by the last move is deselected.
        VANTOR_REAPER_CALL (SetTrackSelected, th, false);
    }
}
} // namespace Host::Reaper
