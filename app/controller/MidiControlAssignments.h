#pragma once

// Not yet built: the controller numbers of the family faders, on/off buttons
// and transport buttons. This stand-in holds nothing.

/** Not yet built. */
class MidiControlAssignments
{
};
