// Stand-ins for the settings window, song search, the update
// check and the other work that later changes fill in. Each stand-in is the
// smallest that lets the window start and quit in order; none of them
// pretends to do more than it says.

#include "app/window/MainComponent.h"


//==============================================================================
// Windows and the update check (not yet built).

void MainComponent::showAudioSettings()
{
}

void MainComponent::showSongSearch()
{
}

void MainComponent::checkForUpdates (bool)
{
}
