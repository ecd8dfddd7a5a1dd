#pragma once

#include "ui/editor/options/UpdateCheckResult.h"

class AudioProcessor;

// The processor's update query as the editor's update check: the result it holds, a new check
// on request, and `finished` after each of its transfers. Message thread.
class UpdateQueryService final : public UpdateCheckService, public Object
{
public:
    explicit UpdateQueryService (AudioProcessor& processor);

    juce::String getTypeName() const override { return "UpdateQueryService"; }

    const UpdateCheckResult& getResult() const override;
    void clearPending() override;
    // A build without an endpoint or key sends nothing: the check fails at once.
    void startCheck() override;

private:
    void refresh() const;

    AudioProcessor& processor;
    UpdateQuery& query;
    bool failedToStart = false;
    mutable UpdateCheckResult result;
};
