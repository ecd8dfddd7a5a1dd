#pragma once

#include <functional>
#include <map>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "host/ApplicationCommand.h"

// The program's command target: the commands one view performs, looked up by id. All targets of
// the process share one command manager, created with the first target and deleted with the last.
class ApplicationCommandTarget : public juce::ApplicationCommandTarget
{
public:
    ApplicationCommandTarget();
    ~ApplicationCommandTarget() override;

    // Stores the command under its id; a command already stored under that id is destroyed.
    ApplicationCommand& addCommand (std::unique_ptr<ApplicationCommand> command);
    ApplicationCommand* getCommand (int commandId) const;

    // Ids the target does not hold are ignored and send nothing.
    void setCommandActive (int commandId, bool active);
    void setTicked (int commandId, bool ticked);

    // Replaces the framework's parent-component lookup when set.
    void setNextCommandTarget (std::function<juce::ApplicationCommandTarget*()> next) { nextTarget = std::move (next); }

    juce::ApplicationCommandTarget* getNextCommandTarget() override;
    void getAllCommands (juce::Array<juce::CommandID>& commands) override;
    void getCommandInfo (juce::CommandID commandId, juce::ApplicationCommandInfo& info) override;
    bool perform (const InvocationInfo& info) override;

    juce::ApplicationCommandManager& getSharedCommandManager() { return *sharedManager; }

private:
    juce::SharedResourcePointer<juce::ApplicationCommandManager> sharedManager;
    std::map<int, std::unique_ptr<ApplicationCommand>> commands;
    std::function<juce::ApplicationCommandTarget*()> nextTarget;
};
