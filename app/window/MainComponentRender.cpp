// The main window's side of a render job: a finished job is collected by the
// timer. Message thread.

#include "app/window/MainComponent.h"

void MainComponent::collectFinishedRenderJob()
{
    if (renderJob == nullptr)
        return;

    auto status = renderJob->getStatus();
    if (! status.finished)
        return;

    // The render window reads the last status after the job is gone.
    lastRenderStatus = std::move (status);
    renderJob.reset();
    if (renderEngine != nullptr)
        renderEngine->close();
}
