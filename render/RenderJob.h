#pragma once

// Not yet built: the render job that turns MIDI files into packages. This
// stand-in is never created.

/** Not yet built. */
class RenderJob
{
};
