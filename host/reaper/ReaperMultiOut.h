#pragma once

#include "engine/core/Timer.h"
#include "host/MultiOut.h"
#include "host/reaper/ReaperInterface.h"

namespace Host::Reaper
{
// One track per pad below the plug-in's track, each fed from the plug-in track's channel pair of
// its pad and named after the pad. While the plug-in track has 2 channels or fewer, a poll on the
// message thread watches for the user widening it and then turns multi-output on.
class MultiOut : public Host::MultiOut
{
public:
    MultiOut (std::shared_ptr<Interface> host, AudioProcessor& processor);
    ~MultiOut() override;

    void setEnabled (bool on) override;
    void renamePadOutput (int pad, const juce::String& name) override;
    void swapPadOutputs (int a, int b) override;

    // Builds or renames every pad's track and widens the plug-in track.
    void buildRouting();
    // Builds now, or once the host reports the track's channels and at least one track.
    void scheduleUpdate();
    // The index of the pad's track in the project, or -1.
    int findPadSend (int pad);

    // The poll's body: turns multi-output on once the plug-in track has more than 2 channels.
    void pollChannelCount();
    bool isWatchingChannelCount() const { return watchTimer.isTimerRunning(); }

    static constexpr int pollIntervalMs = 250;
    static constexpr int retryDelayMs = 10;
    static constexpr int numPads = 16;

private:
    int getPluginTrackChannels();

    std::shared_ptr<Interface> host;
    Project* project = nullptr;
    Track* pluginTrack = nullptr;
    bool routed = false;
    Timer watchTimer;
};
} // namespace Host::Reaper
