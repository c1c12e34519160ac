#pragma once

// Not yet built: the hardware render and calibration engine. This stand-in is
// never created.

/** Not yet built: never open. Message thread. */
class RenderEngine
{
public:
    bool isOpen() const noexcept    { return false; }
    void close()                    {}
};
