#pragma once

// Not yet built: the developer frame recorder of the remote control. This
// stand-in is never created.

/** Not yet built. */
class DevFrameRecorder
{
};
