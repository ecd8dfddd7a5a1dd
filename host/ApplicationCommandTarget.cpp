/*
 * Holds a view's commands in a map by id and answers the framework from it: getCommandInfo reports
 * a command's flags and name, and perform fires its signal. The setters store a flag and then
 * notify the shared manager, so that menus and buttons listening to it refresh.
 */
#include "host/ApplicationCommandTarget.h"

ApplicationCommandTarget::ApplicationCommandTarget() = default;

ApplicationCommandTarget::~ApplicationCommandTarget()
{
    // Commands go before the shared manager is released.
    commands.clear();
}

ApplicationCommand& ApplicationCommandTarget::addCommand (std::unique_ptr<ApplicationCommand> command)
{
    jassert (command != nullptr);
    auto& slot = commands[command->id];
    slot = std::move (command);
    return *slot;
}

ApplicationCommand* ApplicationCommandTarget::getCommand (int commandId) const
{
    const auto found = commands.find (commandId);
    return found != commands.end() ? found->second.get() : nullptr;
}

void ApplicationCommandTarget::setCommandActive (int commandId, bool active)
{
    if (auto* command = getCommand (commandId))
    {
        command->active = active;
        sharedManager->commandStatusChanged();
    }
}

void ApplicationCommandTarget::setTicked (int commandId, bool ticked)
{
    if (auto* command = getCommand (commandId))
    {
        command->ticked = ticked;
        sharedManager->commandStatusChanged();
    }
}

juce::ApplicationCommandTarget* ApplicationCommandTarget::getNextCommandTarget()
{
    // A function that is set has the last word: if it returns null, the chain ends without trying
    // the parent components.
    if (nextTarget)
        return nextTarget();

    return findFirstTargetParentComponent();
}

void ApplicationCommandTarget::getAllCommands (juce::Array<juce::CommandID>& ids)
{
    for (const auto& [id, command] : commands)
        ids.add (id);
}

void ApplicationCommandTarget::getCommandInfo (juce::CommandID commandId, juce::ApplicationCommandInfo& info)
{
    // An unknown id leaves info as the caller filled it, as do the fields not set here for a known
    // one.
    if (auto* command = getCommand (commandId))
    {
        info.setActive (command->active);
        info.setTicked (command->ticked);

        if (command->displayName.isNotEmpty())
            info.shortName = command->displayName;
    }
}

bool ApplicationCommandTarget::perform (const InvocationInfo& info)
{
    if (auto* command = getCommand (info.commandID))
    {
        command->triggered.fire();
        return true;
    }

    // False lets the framework go on to the next target.
    return false;
}
