#pragma once

// The bytes of the responder's multicast-DNS traffic: the answers and probes
// it sends, and the reading of the questions and claims it receives. Pure functions over bytes,
// callable from any thread.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace dns
{
    constexpr uint16_t typeA = 1;
    constexpr uint16_t typeAaaa = 28;
    constexpr uint16_t typeNsec = 47;
    constexpr uint16_t typeAny = 255;

    constexpr uint32_t recordTtlSeconds = 120;
    constexpr size_t maxLabelsPerName = 40;

    /** Appends value, most significant byte first. */
    void writeUint16 (std::vector<uint8_t>& out, uint16_t value);
    void writeUint32 (std::vector<uint8_t>& out, uint32_t value);

    /** Appends "<label>.local" uncompressed: length byte, label, 5, "local", 0.
        The label must be at most 63 bytes. */
    void writeHostName (std::vector<uint8_t>& out, const std::string& label);

    /** A response holding one A record (class IN with cache flush, TTL 120,
        or 0 for a goodbye) per address, in order. Addresses are IPv4 numbers
        with the first byte most significant. */
    std::vector<uint8_t> addressAnswer (const std::string& label, const std::vector<uint32_t>& addresses,
                                        bool goodbye);

    /** The response telling AAAA askers that the name has only an A record. */
    std::vector<uint8_t> nsecAnswer (const std::string& label);

    /** A probe for "<label>.local": one question of type ANY, and the
        addresses as A records (class IN, TTL 120) in the authority section. */
    std::vector<uint8_t> probeQuery (const std::string& label, const std::vector<uint32_t>& addresses);

    /** What another host's datagram claims of "<label>.local". */
    struct NameClaims
    {
        std::vector<uint32_t> answered;   // A records with a TTL above 0 in a response
        std::vector<uint32_t> probed;     // A records in the authority section of a query
    };

    /** Reads the A records for "<label>.local" in a received datagram (every
        section of a response, the authority section of a query); reading
        stops at the first malformed question or record, keeping what came
        before. label must be lower case. */
    NameClaims readNameClaims (const uint8_t* data, size_t size, const std::string& label);

    /** The record kinds a datagram asks of "<label>.local". */
    struct WantedAnswers
    {
        bool addresses = false;   // A or ANY
        bool nsec = false;        // AAAA
    };

    /** Reads the questions of a received datagram. Responses (QR set) and
        datagrams shorter than a header ask nothing; reading stops at the
        first malformed question, keeping what the ones before it asked.
        label must be lower case. */
    WantedAnswers readQuestions (const uint8_t* data, size_t size, const std::string& label);
}
