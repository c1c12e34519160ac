// libFuzzer target: the responder's reading of received datagrams, their
// questions and the records other hosts claim the name with.

#include "remote/DnsPacket.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    dns::readQuestions (data, size, "band-pc2");
    dns::readQuestions (data, size, "tavro");
    dns::readNameClaims (data, size, "band-pc2");
    dns::readNameClaims (data, size, "tavro");
    return 0;
}
