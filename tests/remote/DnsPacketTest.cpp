/*
 * Checks the DNS packet writers and readers of the dns namespace against datagrams put together
 * byte by byte. Small helpers make labels, names, headers, questions and address records, and
 * operator+ joins them in wire order. The writers' output is compared with such bytes as a whole,
 * while the readers get well-formed, odd and cut-off datagrams in tables and must report just what
 * each row lists. Nothing is sent over a network, and the tests share only constant data, so they
 * can run in any order.
 */
#include "remote/DnsPacket.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    using Bytes = std::vector<uint8_t>;

    // Takes ints so that sizes and shifted flags can stand in the braces without a narrowing
    // error. Each value is cut to its low eight bits.
    Bytes bytes (std::initializer_list<int> values)
    {
        Bytes out;
        for (const int v : values)
            out.push_back (uint8_t (v));
        return out;
    }

    // The left side is a copy, so appending to it leaves the caller's bytes alone and a constant
    // such as bandPcName can start a chain.
    Bytes operator+ (Bytes a, const Bytes& b)
    {
        a.insert (a.end(), b.begin(), b.end());
        return a;
    }

    Bytes text (const std::string& s)               { return Bytes (s.begin(), s.end()); }

    // A length byte and then the characters: "local" becomes 5, l, o, c, a, l. The length is not
    // checked, so a test can also build labels that contain a dot.
    Bytes label (const std::string& s)              { return bytes ({ int (s.size()) }) + text (s); }

    // 9 bytes for the first label, 6 for the second and the closing zero make 16. The pointer
    // offsets in the tables below count on that size.
    const Bytes bandPcName = label ("band-pc2") + label ("local") + bytes ({ 0 });

    // 0x84 sets the response and authoritative bits. The answer count sits in the low byte of its
    // field, so it can go up to 255.
    Bytes responseHeader (int answers)              { return bytes ({ 0, 0, 0x84, 0, 0, 0, 0, answers, 0, 0, 0, 0 }); }

    // Flags and count are split into high and low byte: a count of 0xffff fills both, and flags of
    // 0x8000 set only the response bit.
    Bytes queryHeader (int questions, int flags = 0)
    {
        return bytes ({ 0x12, 0x34, flags >> 8, flags & 0xff, questions >> 8, questions & 0xff, 0, 0, 0, 0, 0, 0 });
    }

    // The class is IN with its top bit set, which in a multicast DNS question asks for a unicast
    // reply. The rows that expect a match therefore also show that this bit does not get in the
    // way.
    Bytes question (const Bytes& name, int type)    { return name + bytes ({ 0, type, 0x80, 1 }); }

    // Type A, class IN with the cache-flush bit, a four-byte TTL of which only the last byte is
    // filled, and a data length of 4.
    Bytes aRecord (int ttl, std::initializer_list<int> address)
    {
        return bandPcName + bytes ({ 0, 1, 0x80, 1, 0, 0, 0, ttl, 0, 4 }) + bytes (address);
    }
}

TEST (DnsPacket, WritesNumbersBigEndianAndTheHostName)
{
    Bytes out;
    dns::writeUint16 (out, 0x8001);
    dns::writeUint32 (out, 0xc0a80114);
    dns::writeHostName (out, "band-pc2");
    EXPECT_EQ (out, bytes ({ 0x80, 0x01, 0xc0, 0xa8, 0x01, 0x14 }) + bandPcName);
}

TEST (DnsPacket, AddressAnswersAndGoodbyeHaveExactBytes)
{
    EXPECT_EQ (dns::addressAnswer ("band-pc2", { 0xc0a80114 }, false),
               responseHeader (1) + aRecord (120, { 192, 168, 1, 20 }));

    EXPECT_EQ (dns::addressAnswer ("band-pc2", { 0xc0a80114, 0x0a000005 }, false),
               responseHeader (2) + aRecord (120, { 192, 168, 1, 20 }) + aRecord (120, { 10, 0, 0, 5 }));

    // A goodbye is the same record with a TTL of 0 in place of 120 seconds, which tells listeners
    // to drop the address.
    EXPECT_EQ (dns::addressAnswer ("band-pc2", { 0xc0a80114 }, true),
               responseHeader (1) + aRecord (0, { 192, 168, 1, 20 }));
}

TEST (DnsPacket, NsecAnswerNamesOnlyTheARecord)
{
    // The data is the name again, 16 bytes, plus a 3-byte type bitmap, so its length is 19. In the
    // bitmap 0 is the window, 1 the number of bytes, and 0x40 has only the bit for type 1 set,
    // counted from the top: an A record exists and nothing else.
    const Bytes expected = responseHeader (1) + bandPcName
                         + bytes ({ 0, 47, 0x80, 1, 0, 0, 0, 120, 0, int (bandPcName.size() + 3) })
                         + bandPcName + bytes ({ 0x00, 0x01, 0x40 });
    EXPECT_EQ (dns::nsecAnswer ("band-pc2"), expected);
}

// 63 is the longest length a label can have, because the two top bits of the length byte mark a
// compression pointer. One more character would make it 0x40.
TEST (DnsPacket, LongestLabelKeepsItsLengthByte)
{
    const std::string longest (63, 'x');
    const auto packet = dns::addressAnswer (longest, { 0x0a000001 }, false);
    ASSERT_GT (packet.size(), 12u);
    EXPECT_EQ (packet[12], 63);
    // The name starts at 12; its length byte and 63 characters lead to 76, where the length of
    // "local" must stand.
    EXPECT_EQ (packet[12 + 1 + 63], 5);

    // The same name asked is recognised.
    Bytes query = queryHeader (1) + Bytes (packet.begin() + 12, packet.begin() + 12 + 1 + 63 + 7) + bytes ({ 0, 1, 0, 1 });
    EXPECT_TRUE (dns::readQuestions (query.data(), query.size(), longest).addresses);
    // A host name that is shorter by one x must not match, so comparing only the beginning would
    // fail here.
    EXPECT_FALSE (dns::readQuestions (query.data(), query.size(), std::string (62, 'x')).addresses);
}

TEST (DnsPacket, ReadsQuestionsFromATableOfDatagrams)
{
    const Bytes ours = bandPcName;
    const Bytes other = label ("other") + label ("local") + bytes ({ 0 });
    // Offset 12 is where the first question's name starts.
    const Bytes pointerToFirst = bytes ({ 0xc0, 12 });

    // A header whose ID, flags and QDCOUNT spell "local" with its zero byte.
    const Bytes localHeader = bytes ({ 5, 'l', 'o', 'c', 'a', 'l', 0, 0, 0, 0, 0, 0 });

    // The flags say which reply the question calls for: addresses for A and ANY, nsec for AAAA,
    // since the host has only IPv4 addresses to give. In localHeader the letters o and c land in
    // the flags, where the top bit stays clear, so the datagram still reads as a query.
    struct Case
    {
        const char* what;
        Bytes datagram;
        bool addresses, nsec;
    };
    // Pointer offsets count from the start of the datagram. 12 + 6 skips the header and the label
    // "other" and lands on "local" of the first question. 12 + 16 + 4 skips the header and a whole
    // first question and lands on the label in front of the pointer itself, which makes the loop.
    // In the rows that keep an earlier question, a broken name ends the reading but does not take
    // back what was found.
    const Case cases[] = {
        { "A", queryHeader (1) + question (ours, 1), true, false },
        { "ANY", queryHeader (1) + question (ours, 255), true, false },
        { "AAAA", queryHeader (1) + question (ours, 28), false, true },
        { "A and AAAA", queryHeader (2) + question (ours, 1) + question (ours, 28), true, true },
        { "other type", queryHeader (1) + question (ours, 16), false, false },
        { "other name", queryHeader (1) + question (other, 1), false, false },
        { "upper case", queryHeader (1) + question (label ("BAND-PC2") + label ("LOCAL") + bytes ({ 0 }), 1), true, false },
        { "one dotted label", queryHeader (1) + question (label ("band-pc2.local") + bytes ({ 0 }), 1), false, false },
        { "extra label", queryHeader (1) + question (label ("x") + ours, 1), false, false },
        { "no local", queryHeader (1) + question (label ("band-pc2") + bytes ({ 0 }), 1), false, false },
        { "QR set", queryHeader (1, 0x8000) + question (ours, 1), false, false },
        { "short header", Bytes (queryHeader (1).begin(), queryHeader (1).begin() + 11), false, false },
        { "no questions counted", queryHeader (0) + question (ours, 1), false, false },
        { "large QDCOUNT", queryHeader (0xffff) + question (ours, 1), true, false },
        { "pointer to an earlier name",
          queryHeader (2) + question (other, 1) + question (label ("band-pc2") + bytes ({ 0xc0, 12 + 6 }), 1), true, false },
        { "pointer into the header",
          localHeader + question (label ("band-pc2") + bytes ({ 0xc0, 0 }), 1), true, false },
        { "pointer loop, earlier question kept",
          queryHeader (2) + question (ours, 28) + question (label ("a") + bytes ({ 0xc0, 12 + 16 + 4 }), 1), false, true },
        { "pointer to itself", queryHeader (1) + question (bytes ({ 0xc0, 12 }), 1), false, false },
        { "pointer past the end", queryHeader (1) + question (bytes ({ 0xc0, 0xff }), 1), false, false },
        { "pointer cut off", queryHeader (1) + bytes ({ 0xc0 }), false, false },
        { "label past the end", queryHeader (1) + label ("band-pc2") + bytes ({ 5, 'l', 'o' }), false, false },
        { "cut-off type", queryHeader (1) + ours + bytes ({ 0, 1, 0x80 }), false, false },
        { "cut-off type after pointer", queryHeader (2) + question (ours, 28) + pointerToFirst + bytes ({ 0 }), false, true },
        // Read as lengths, these would skip to the question after them.
        { "length 0x40", queryHeader (2) + question (bytes ({ 0x40 }) + Bytes (0x40, 'a') + bytes ({ 0 }), 1) + question (ours, 1), false, false },
        { "length 0x80", queryHeader (2) + question (bytes ({ 0x80 }) + Bytes (0x80, 'a') + bytes ({ 0 }), 1) + question (ours, 1), false, false },
        { "length 0xbf", queryHeader (2) + question (bytes ({ 0xbf }) + Bytes (0xbf, 'a') + bytes ({ 0 }), 1) + question (ours, 1), false, false },
    };

    for (const auto& c : cases)
    {
        const auto asked = dns::readQuestions (c.datagram.data(), c.datagram.size(), "band-pc2");
        EXPECT_EQ (asked.addresses, c.addresses) << c.what;
        EXPECT_EQ (asked.nsec, c.nsec) << c.what;
    }
}

// The first question has the long name and is not ours, so nsec can come only from the second one.
// It therefore shows whether the reader got past the long name: with 38 + 2 = 40 labels it does,
// with 39 + 2 = 41 it gives up on the datagram.
TEST (DnsPacket, FortyLabelsAndPointersPerName)
{
    // "band-pc2.local" reached after n one-byte labels.
    const auto withLabels = [] (size_t n)
    {
        Bytes name;
        for (size_t i = 0; i < n; ++i)
            name = name + label ("z");
        return name;
    };

    // 38 labels plus band-pc2 and local make 40: still read (but not ours).
    const Bytes forty = queryHeader (2) + question (withLabels (38) + bandPcName, 1) + question (bandPcName, 28);
    EXPECT_TRUE (dns::readQuestions (forty.data(), forty.size(), "band-pc2").nsec);

    const Bytes fortyOne = queryHeader (2) + question (withLabels (39) + bandPcName, 1) + question (bandPcName, 28);
    EXPECT_FALSE (dns::readQuestions (fortyOne.data(), fortyOne.size(), "band-pc2").nsec);
}

TEST (DnsPacket, ProbeAsksAnyAndProposesTheAddressesWithoutCacheFlush)
{
    // One question and two authority records are counted. The class bytes are 0, 1 without the top
    // bit, because a host that is still probing does not own the name yet and must not flush other
    // hosts' caches.
    const Bytes expected = bytes ({ 0, 0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0 })
                         + bandPcName + bytes ({ 0, 255, 0, 1 })
                         + bandPcName + bytes ({ 0, 1, 0, 1, 0, 0, 0, 120, 0, 4, 10, 0, 0, 1 })
                         + bandPcName + bytes ({ 0, 1, 0, 1, 0, 0, 0, 120, 0, 4, 10, 0, 0, 3 });
    EXPECT_EQ (dns::probeQuery ("band-pc2", { 0x0a000001, 0x0a000003 }), expected);
}

TEST (DnsPacket, ReadsWhatOtherHostsClaimOfTheName)
{
    // Each count goes into the low byte of its field. A first flags byte of 0x84 makes the
    // datagram a response, 0 a query.
    const auto header = [] (int flags, int questions, int answers, int authority, int additional)
    {
        return bytes ({ 0, 0, flags, 0, 0, questions, 0, answers, 0, authority, 0, additional });
    };
    const Bytes otherName = label ("printer") + label ("local") + bytes ({ 0 });
    const Bytes pointerToFirstRecordName = bytes ({ 0xc0, 12 });
    // Addresses from a response belong in answered, those in the authority section of a query in
    // probed. The lists are compared in order, so addresses must come out as they stand in the
    // datagram.
    const struct
    {
        const char* what;
        Bytes datagram;
        std::vector<uint32_t> answered, probed;
    } cases[] = {
        { "our own probe", dns::probeQuery ("band-pc2", { 0x0a000001 }), {}, { 0x0a000001 } },
        { "an announcement", dns::addressAnswer ("band-pc2", { 0x0a000003, 0x0a000004 }, false), { 0x0a000003, 0x0a000004 }, {} },
        { "a goodbye claims nothing", dns::addressAnswer ("band-pc2", { 0x0a000003 }, true), {}, {} },
        { "another name", dns::addressAnswer ("printer", { 0x0a000003 }, false), {}, {} },
        { "a known answer in a query is no probe",
          header (0, 1, 1, 0, 0) + question (bandPcName, 1) + aRecord (120, { 10, 0, 0, 3 }), {}, {} },
        { "an additional record of a response counts",
          header (0x84, 0, 1, 0, 1) + otherName + bytes ({ 0, 1, 0, 1, 0, 0, 0, 120, 0, 4, 10, 0, 0, 9 })
              + aRecord (120, { 10, 0, 0, 3 }), { 0x0a000003 }, {} },
        { "a name through a pointer",
          header (0x84, 0, 2, 0, 0) + aRecord (120, { 10, 0, 0, 3 }) + pointerToFirstRecordName
              + bytes ({ 0, 1, 0, 1, 0, 0, 0, 120, 0, 4, 10, 0, 0, 5 }), { 0x0a000003, 0x0a000005 }, {} },
        { "an A record of another length is skipped",
          header (0x84, 0, 2, 0, 0) + bandPcName + bytes ({ 0, 1, 0, 1, 0, 0, 0, 120, 0, 2, 10, 0 })
              + aRecord (120, { 10, 0, 0, 3 }), { 0x0a000003 }, {} },
        { "a cut record ends the reading, keeping what came before",
          header (0x84, 0, 2, 0, 0) + aRecord (120, { 10, 0, 0, 3 }) + bandPcName + bytes ({ 0, 1, 0, 1, 0, 0, 0, 120, 0, 4, 10 }),
          { 0x0a000003 }, {} },
        { "more records counted than present", header (0x84, 0, 200, 200, 200) + aRecord (120, { 10, 0, 0, 3 }), { 0x0a000003 }, {} },
        { "a header alone", header (0x84, 0, 1, 0, 0), {}, {} },
        { "shorter than a header", bytes ({ 0, 0, 0x84 }), {}, {} },
    };
    for (const auto& c : cases)
    {
        // The size goes in with the data because the counts in the header prove nothing: one row
        // announces 600 records and holds a single one.
        const auto claims = dns::readNameClaims (c.datagram.data(), c.datagram.size(), "band-pc2");
        EXPECT_EQ (claims.answered, c.answered) << c.what;
        EXPECT_EQ (claims.probed, c.probed) << c.what;
    }
}
