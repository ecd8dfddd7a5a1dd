/*
 * Folds the update query's separate flags into one status, rebuilt on each getResult(), so a later
 * call overwrites what an earlier reference shows. A running query outranks an old reply.
 */
#include "ui/editor/options/UpdateQueryService.h"

#include "engine/AudioProcessor.h"

UpdateQueryService::UpdateQueryService (AudioProcessor& p) : processor (p), query (p.getUpdateQuery())
{
    query.checkFinished.connect (this, [this] {
        failedToStart = false;
        finished();
    });
}

void UpdateQueryService::refresh() const
{
    using Status = UpdateCheckResult::Status;
    if (query.isRunning())
        result.status = Status::checking;
    else if (query.hasReply())
        result.status = Status::succeeded;
    else if (query.hasEnded() || failedToStart)
        result.status = Status::failed;
    else
        result.status = Status::notChecked;

    result.pending = query.hasResult();
    result.update = query.getUpdateInfo();
    result.messages = query.getMessages();
}

const UpdateCheckResult& UpdateQueryService::getResult() const
{
    refresh();
    return result;
}

void UpdateQueryService::clearPending()
{
    query.clearResult();
}

void UpdateQueryService::startCheck()
{
    if (query.isRunning())
        return;

    query.execute (&processor.getSettings());
    // An idle query after execute() means nothing was sent, so failedToStart records it and
    // listeners hear finished before startCheck() returns.
    if (! query.isRunning())
    {
        failedToStart = true;
        finished();
    }
}
