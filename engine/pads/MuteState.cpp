#include "engine/pads/MuteState.h"

#include "engine/AudioProcessor.h"
#include "engine/core/MessageThread.h"
#include "engine/pads/PadParameters.h"

namespace
{
const juce::Identifier muteId ("mute");
const juce::Identifier soloId ("solo");
} // namespace

MuteState::MuteState (AudioProcessor& owner) : processor (owner)
{
    processor.getUIChannelConsumer().addChannel (&notices);
}

MuteState::~MuteState()
{
    processor.getUIChannelConsumer().removeChannel (&notices);
    notices.setTarget (nullptr);

    auto& parameters = processor.getParameterState();

    for (int pad = 0; pad < numPads; ++pad)
    {
        if (muteValues[(size_t) pad] != nullptr)
            parameters.removeParameterListener (makePadParameterId (pad, muteId), this);
        if (soloValues[(size_t) pad] != nullptr)
            parameters.removeParameterListener (makePadParameterId (pad, soloId), this);
    }

    cancelPendingUpdate();
}

void MuteState::attachToParameters()
{
    auto& parameters = processor.getParameterState();

    for (int pad = 0; pad < numPads; ++pad)
    {
        const auto mute = makePadParameterId (pad, muteId);
        const auto solo = makePadParameterId (pad, soloId);
        muteValues[(size_t) pad] = parameters.getRawParameterValue (mute);
        soloValues[(size_t) pad] = parameters.getRawParameterValue (solo);

        if (muteValues[(size_t) pad] != nullptr)
            parameters.addParameterListener (mute, this);
        if (soloValues[(size_t) pad] != nullptr)
            parameters.addParameterListener (solo, this);
    }
}

std::uint16_t MuteState::computeVerdict (std::uint16_t muted, std::uint16_t soloed) noexcept
{
    return soloed != 0 ? (std::uint16_t) ~soloed : muted;
}

void MuteState::parameterChanged (const juce::String&, float)
{
    publish();
    notice();
}

std::uint16_t MuteState::readVerdict() const noexcept
{
    std::uint16_t muted = 0, soloed = 0;

    for (int pad = 0; pad < numPads; ++pad)
    {
        if (isOn (muteValues[(size_t) pad]))
            muted |= (std::uint16_t) (1u << pad);
        if (isOn (soloValues[(size_t) pad]))
            soloed |= (std::uint16_t) (1u << pad);
    }

    return computeVerdict (muted, soloed);
}

void MuteState::publish()
{
    // Two threads moving two switches at once each publish what they read, and the one that
    // stores last may have read before the other's move. So each reads the switches again after
    // storing and publishes again when they moved: the last verdict stored is that of the
    // switches. (Sequentially consistent, so that the read after the store cannot pass it.)
    // A newer publication before the next block replaces the pending one.
    for (auto verdict = readVerdict();;)
    {
        pending.store (pendingFlag | verdict, std::memory_order_seq_cst);
        const auto now = readVerdict();

        if (now == verdict)
            return;

        verdict = now;
    }
}

void MuteState::notice()
{
    // Also asked from inside the audio block, when MIDI sets a mute.
    if (MessageThread::isCurrent())
    {
        changed.fire();
        return;
    }

    // The host's automation thread and the audio thread may both publish: only the thread that
    // raises the flag posts, so the channel keeps a single producer at a time.
    if (! noticePending.exchange (true))
        if (! notices.post (&MuteState::handleNotice))
            noticePending = false;
}

void MuteState::handleNotice()
{
    noticePending = false;
    triggerAsyncUpdate();
}

void MuteState::handleAsyncUpdate()
{
    changed.fire();
}

void MuteState::swapIn() noexcept
{
    // Nearly every block finds nothing pending: a plain read spares the locked exchange.
    if (pending.load (std::memory_order_relaxed) == 0)
        return;

    const auto word = pending.exchange (0, std::memory_order_acq_rel);

    if ((word & pendingFlag) != 0)
        current = (std::uint16_t) (word & 0xffffu);
}

void MuteState::flip (juce::RangedAudioParameter* parameter, float value)
{
    if (parameter == nullptr)
        return;

    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    parameter->endChangeGesture();
}

void MuteState::toggleMute (int pad)
{
    if (! PadParameters::isValidPad (pad))
        return;

    flip (processor.getParameterState().getParameter (makePadParameterId (pad, muteId)), isMuted (pad) ? 0.0f : 1.0f);
}

void MuteState::toggleSolo (int pad, bool additive)
{
    if (! PadParameters::isValidPad (pad))
        return;

    auto& parameters = processor.getParameterState();

    for (int i = 0; i < numPads; ++i)
    {
        auto* parameter = parameters.getParameter (makePadParameterId (i, soloId));

        if (i == pad)
            flip (parameter, isSoloed (i) ? 0.0f : 1.0f);
        else if (! additive && isSoloed (i))
            flip (parameter, 0.0f);
    }

    soloChanged.fire (isAnySoloActive());
}

bool MuteState::isMuted (int pad) const
{
    return PadParameters::isValidPad (pad) && isOn (muteValues[(size_t) pad]);
}

bool MuteState::isSoloed (int pad) const
{
    return PadParameters::isValidPad (pad) && isOn (soloValues[(size_t) pad]);
}

bool MuteState::isAnySoloActive() const
{
    for (int pad = 0; pad < numPads; ++pad)
        if (isSoloed (pad))
            return true;
    return false;
}

bool MuteState::isAnyMuteActive() const
{
    for (int pad = 0; pad < numPads; ++pad)
        if (isMuted (pad))
            return true;
    return false;
}
