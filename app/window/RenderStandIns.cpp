// Until the render window and the render engine's state are built: the
// Tools page's render button does nothing and the device is never held.

#include "app/window/MainComponent.h"

void MainComponent::showRenderWindow()
{
}

bool MainComponent::renderEngineOpen() const
{
    return false;
}
