// Runs one MdnsResponder for the namespace tests, driven on standard input:
// "start <host name>" answers "started 1" or "started 0", "stop" answers
// "stopped", "label" the label answered for, "freeze" (before a start) stops
// its clock 900 ms after its first reading, once the probes are done; end of input stops and leaves.

#include "remote/MdnsResponder.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <iostream>
#include <string>

int main()
{
    MdnsResponder responder;
    std::string line;
    while (std::getline (std::cin, line))
    {
        if (line.rfind ("start ", 0) == 0 || line == "start")
            std::cout << "started " << (responder.start (line.size() > 6 ? line.substr (6) : std::string()) ? 1 : 0) << std::endl;
        else if (line == "stop")
        {
            responder.stop();
            std::cout << "stopped" << std::endl;
        }
        else if (line == "freeze")
        {
            responder.setClock ([]
            {
                const auto now = std::chrono::duration_cast<std::chrono::nanoseconds> (
                                     std::chrono::steady_clock::now().time_since_epoch()).count();
                static const int64_t stopsAt = now + 900'000'000;
                return std::min<int64_t> (now, stopsAt);
            });
            std::cout << "frozen" << std::endl;
        }
        else if (line == "label")
            std::cout << responder.getLabel() << std::endl;
    }
    responder.stop();
    return 0;
}
