#pragma once

/** The instrument families every subsystem shares, shown to users as 1 to 8.
    MIDI channel 10 always plays the drums; the other channels follow the
    family of their General MIDI program. No MIDI channel maps to the click.
*/
struct InstrumentFamily
{
    enum Index : int
    {
        drums = 0,
        bass,
        guitars,
        keys,
        strings,
        winds,
        others,
        click,
    };

    /** All families, the click included. */
    static constexpr int count = 8;

    /** The families that can have an audio stem of their own (all but the click). */
    static constexpr int stemCount = 7;

    /** MIDI channel 10, counted from 0. */
    static constexpr int drumChannel = 9;
};

/** The family of a General MIDI program number (0..127), or -1 for any other number. */
int familyForGmProgram (int program);
