// Writes the DNS fuzzer's starting corpus: queries and answers as peers send them.

#include "remote/DnsPacket.h"

#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

namespace
{
    using Bytes = std::vector<uint8_t>;

    // Builds a query packet with the 12 byte DNS header: four zero bytes for id and flags, the
    // number of questions, and six zero bytes for the three record counts.
    Bytes query (const std::vector<std::pair<std::string, uint16_t>>& questions)
    {
        Bytes out { 0, 0, 0, 0 };
        dns::writeUint16 (out, uint16_t (questions.size()));
        out.insert (out.end(), 6, 0);
        for (const auto& [label, type] : questions)
        {
            dns::writeHostName (out, label);
            dns::writeUint16 (out, type);
            // Class 1 is IN; in multicast DNS the top bit of a question asks for a unicast reply.
            dns::writeUint16 (out, 0x8001);
        }
        return out;
    }

    void write (const std::string& folder, const std::string& name, const Bytes& bytes)
    {
        std::ofstream (folder + "/" + name, std::ios::binary)
            .write (reinterpret_cast<const char*> (bytes.data()), std::streamsize (bytes.size()));
    }
}

int main (int argc, char** argv)
{
    if (argc != 2)
        return 2;
    const std::string folder = argv[1];

    write (folder, "a", query ({ { "band-pc2", dns::typeA } }));
    write (folder, "a-aaaa", query ({ { "band-pc2", dns::typeA }, { "band-pc2", dns::typeAaaa } }));
    // The first question is for another host, so a reader has to get past it to find the second.
    write (folder, "other-any", query ({ { "printer", dns::typeAny }, { "tavro", dns::typeA } }));

    // Second question compressed: its name points at the first one's.
    Bytes compressed = query ({ { "other", dns::typeA } });
    // The low byte of the question count, raised from 1 to 2 for the question appended below.
    compressed[5] = 2;
    // A label of 8 letters, then a pointer (0xc0) to offset 18: the 12 byte header plus "other"
    // with its length byte. Type 28 is AAAA and class 1 is IN.
    for (const int b : std::initializer_list<int> { 8, 'b', 'a', 'n', 'd', '-', 'p', 'c', '2', 0xc0, 12 + 6, 0, 28, 0, 1 })
        compressed.push_back (uint8_t (b));
    write (folder, "pointer", compressed);

    write (folder, "answer", dns::addressAnswer ("band-pc2", { 0xc0a80114, 0x0a000005 }, false));
    write (folder, "nsec", dns::nsecAnswer ("band-pc2"));
    write (folder, "probe", dns::probeQuery ("band-pc2", { 0xc0a80114, 0x0a000005 }));
    write (folder, "goodbye", dns::addressAnswer ("tavro", { 0x0a000005 }, true));
    return 0;
}
