#pragma once

// Not yet built: the status record of a render job. This stand-in holds nothing.

/** Not yet built. */
struct RenderStatus
{
};
