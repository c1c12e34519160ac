#pragma once

// Not yet built: the hardware render and calibration engine. This stand-in is
// never created.

/** Not yet built. */
class RenderEngine
{
};
