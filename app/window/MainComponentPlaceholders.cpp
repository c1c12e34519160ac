// Stand-ins for the remote commands, settings window, update
// check and the other work that later changes fill in. Each stand-in is the
// smallest that lets the window start and quit in order; none of them
// pretends to do more than it says.

#include "app/window/MainComponent.h"


//==============================================================================
// Windows, remote commands and the update check (not yet built).

void MainComponent::showAudioSettings()
{
}

void MainComponent::showSongSearch()
{
}

void MainComponent::pushChannelStateToWeb()
{
}

void MainComponent::executeRemoteCommand (const std::string&)
{
}

void MainComponent::checkForUpdates (bool)
{
}

void MainComponent::loadRenderPrefs()
{
}
