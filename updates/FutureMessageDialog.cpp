#include "updates/FutureMessageDialog.h"

#include "engine/core/TrackedPointer.h"
#include "updates/UpdateTestLoad.h"

UpdateMessageViewer::FutureMessageDialog::~FutureMessageDialog()
{
    if (testLoad != nullptr)
        testLoad->stop (stopTimeoutMs);
}

void UpdateMessageViewer::FutureMessageDialog::setTestLoad (std::shared_ptr<TestLoad> test)
{
    testLoad = std::move (test);
    if (testLoad != nullptr)
        testLoad->finished.connect<&FutureMessageDialog::releaseTestLoad> (this);
}

void UpdateMessageViewer::FutureMessageDialog::releaseTestLoad()
{
    // The test is still inside its own callback: it goes on the next turn of the loop.
    TrackedPointer<FutureMessageDialog> dialog (this);
    juce::MessageManager::callAsync ([dialog] {
        if (auto* d = dialog.get())
            d->testLoad.reset();
    });
}
