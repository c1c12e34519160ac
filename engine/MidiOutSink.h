#pragma once

// Not yet built: the external MIDI output of the playback engine. This
// stand-in is never created; the internal synthesizer always plays.

/** Not yet built. */
class MidiOutSink
{
};
