#pragma once

#include <memory>

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include "engine/core/Object.h"
#include "host/ApplicationCommandTarget.h"

class AudioProcessor;
class AudioProcessorEditor;

// The standalone program's main window: the framework's plug-in holder (devices, player and the
// processor) and the processor's editor as its content. It keeps its place in the settings, names
// the kit in its title and turns its close button into the application's quit request.
class StandaloneWindow : public juce::DocumentWindow, public ApplicationCommandTarget, public Object
{
public:
    using Channels = juce::Array<juce::StandalonePluginHolder::PluginInOuts>;

    StandaloneWindow (juce::PropertySet* settings, const Channels& channels, const juce::AudioDeviceManager::AudioDeviceSetup* setup);
    ~StandaloneWindow() override;

    juce::String getTypeName() const override { return "StandaloneWindow"; }

    void closeButtonPressed() override;

    void setKitTitle (const juce::String& kitTitle);
    void enterFullScreen();
    void setDoubleSized();

    juce::StandalonePluginHolder& getPluginHolder() { return holder; }
    AudioProcessor* getProcessor() const;
    AudioProcessorEditor* getEditor() const;

    // Whether the holder found an audio device to play through.
    bool hasAudioDevice();

    static constexpr int unsetPosition = -100;

private:
    juce::PropertySet* settings;
    juce::StandalonePluginHolder holder;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};
