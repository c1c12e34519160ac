#include "engine/InstrumentFamily.h"

int familyForGmProgram (int program)
{
    if (program < 0 || program > 127)  return -1;
    if (program < 24)   return InstrumentFamily::keys;      // pianos, chromatic percussion, organs
    if (program < 32)   return InstrumentFamily::guitars;
    if (program < 40)   return InstrumentFamily::bass;
    if (program < 56)   return InstrumentFamily::strings;   // strings and ensembles
    if (program < 80)   return InstrumentFamily::winds;     // brass, reeds, pipes
    if (program < 96)   return InstrumentFamily::keys;      // synth leads and pads
    if (program < 104)  return InstrumentFamily::others;    // synth effects
    if (program < 120)  return InstrumentFamily::keys;      // ethnic and percussive
    return InstrumentFamily::others;                        // sound effects
}
