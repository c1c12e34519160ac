// Runs one MdnsResponder for the namespace tests, driven on standard input:
// "start <host name>" answers "started 1" or "started 0", "stop" answers
// "stopped", "label" the label answered for, "freeze" (before a start) stops
// its clock at 10 s; end of input stops and leaves.

#include "remote/MdnsResponder.h"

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
            responder.setClock ([] { return int64_t (10'000'000'000); });
            std::cout << "frozen" << std::endl;
        }
        else if (line == "label")
            std::cout << responder.getLabel() << std::endl;
    }
    responder.stop();
    return 0;
}
