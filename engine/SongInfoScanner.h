#pragma once

// Not yet built: the thread that measures the songs of the setlists. This
// stand-in is never created.

/** Not yet built. */
class SongInfoScanner
{
};
