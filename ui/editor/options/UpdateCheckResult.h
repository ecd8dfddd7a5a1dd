#pragma once

#include <memory>
#include <vector>

#include <juce_core/juce_core.h>

#include "engine/core/Object.h"
#include "updates/UpdateQuery.h"

// What the editor needs of the update check: its last result, a way to run it again, and the
// viewers that show an offered update or a server message.
struct UpdateCheckResult
{
    enum class Status { notChecked, checking, failed, succeeded };

    // As the processor's update query reads them from a verified reply.
    using UpdateInfo = UpdateQuery::UpdateInfo;
    using Message = UpdateQuery::Message;

    Status status = Status::notChecked;
    // Set when a finished check offers an update or messages that were not shown yet.
    bool pending = false;
    UpdateInfo update;
    std::vector<Message> messages;
};

// The processor's update check as the editor sees it. Message thread.
class UpdateCheckService
{
public:
    virtual ~UpdateCheckService() = default;

    virtual const UpdateCheckResult& getResult() const = 0;
    virtual void clearPending() = 0;
    // Starts a new check unless one is running; `finished` follows.
    virtual void startCheck() = 0;

    // After every check, whatever its outcome.
    Nano::Signal<void()> finished;
};

// Schedules the viewers; each returns the handle that keeps its viewer pending (releasing it
// cancels a viewer that has not appeared). A viewer appears only while the editor exists.
class UpdateViewers
{
public:
    virtual ~UpdateViewers() = default;

    virtual std::shared_ptr<void> scheduleUpdateViewer (const UpdateCheckResult::UpdateInfo& update, bool hideRemindMeLater) = 0;
    // Loads the message's page and shows it when it loads.
    virtual std::shared_ptr<void> scheduleMessageViewer (const UpdateCheckResult::Message& message) = 0;
};
