#pragma once

#include <cstdlib>

namespace tavro::test
{
    /** Whether a JACK server answers (scripts/with-jackd.sh starts one). */
    inline bool haveJack()
    {
        return std::system ("jack_lsp >/dev/null 2>&1") == 0;
    }
}
