/*
 * Wraps each of the dispatcher's sounds in a view that forwards status, signals and parameter
 * trees straight to it. The views are built anew on each call and share ownership of their sounds,
 * so a view that a caller keeps also keeps its sound alive.
 */
#include "engine/pads/DispatcherPadSounds.h"

#include "engine/pads/SampledSound.h"
#include "engine/voices/VoiceDispatcher.h"

namespace
{
class SoundView : public PadSoundView
{
public:
    explicit SoundView (std::shared_ptr<SampledSound> padSound) : sound (std::move (padSound)) {}

    bool isMissing() const override { return sound->isMissing(); }
    bool isLoaded() const override { return sound->isLoaded(); }
    bool hasFinishedAnalyses() const override { return sound->isAnalysed (false); }
    Nano::Signal<void()>& getLoadFailedSignal() override { return sound->loadFailed; }
    Nano::Signal<void()>& getAnalysedSignal() override { return sound->analysed; }

    juce::ValueTree getShapeParametersTree (float amount) const override { return sound->getShapeParametersTree (amount); }
    juce::ValueTree getCompressionParametersTree (float amount) const override { return sound->getCompressionParametersTree (amount); }
    juce::ValueTree getToneParametersTree (float amount) const override { return sound->getToneParametersTree (amount); }

private:
    std::shared_ptr<SampledSound> sound;
};
} // namespace

std::vector<std::shared_ptr<PadSoundView>> DispatcherPadSounds::getPadSounds() const
{
    std::vector<std::shared_ptr<PadSoundView>> views;

    // An empty entry gives a null view instead of being skipped, so each view keeps the index of
    // its sound; callers must check for null.
    for (auto& sound : dispatcher.getSounds())
        views.push_back (sound != nullptr ? std::make_shared<SoundView> (sound) : nullptr);

    return views;
}
