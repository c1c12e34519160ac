#pragma once

// Not yet built: the persisted render settings (the render.* keys). This
// stand-in holds nothing; the keys keep their stored values.

/** Not yet built. */
struct RenderPrefs
{
};
