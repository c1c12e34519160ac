#include "remote/DnsPacket.h"

namespace dns
{
    // The casts keep the low eight bits, so 0x8400 is appended as 0x84, 0x00 on any machine's byte
    // order.
    void writeUint16 (std::vector<uint8_t>& out, uint16_t value)
    {
        out.push_back (uint8_t (value >> 8));
        out.push_back (uint8_t (value));
    }

    void writeUint32 (std::vector<uint8_t>& out, uint32_t value)
    {
        writeUint16 (out, uint16_t (value >> 16));
        writeUint16 (out, uint16_t (value));
    }

    // For "tavro" this appends 5, the five letters, 5, "local" and 0: 13 bytes in all. The closing
    // zero is the empty root label that ends a name.
    void writeHostName (std::vector<uint8_t>& out, const std::string& label)
    {
        out.push_back (uint8_t (label.size()));
        out.insert (out.end(), label.begin(), label.end());
        out.push_back (5);
        for (const char c : std::string ("local"))
            out.push_back (uint8_t (c));
        out.push_back (0);
    }

    namespace
    {
        // Class IN is 1; the top bit is the mDNS cache-flush mark, which tells receivers to
        // replace what they hold for this name and type.
        constexpr uint16_t classInCacheFlush = 0x8001;

        constexpr uint16_t classIn = 0x0001;

        void writeHeader (std::vector<uint8_t>& out, uint16_t flags, uint16_t questions, uint16_t answers,
                          uint16_t authority)
        {
            writeUint16 (out, 0);        // ID
            writeUint16 (out, flags);
            writeUint16 (out, questions);
            writeUint16 (out, answers);
            writeUint16 (out, authority);
            writeUint16 (out, 0);        // additional
        }

        void writeResponseHeader (std::vector<uint8_t>& out, uint16_t answerCount)
        {
            writeHeader (out, 0x8400, 0, answerCount, 0);   // response, authoritative
        }

        void writeAddressRecord (std::vector<uint8_t>& out, const std::string& label, uint16_t recordClass,
                                 uint32_t ttl, uint32_t address)
        {
            writeHostName (out, label);
            writeUint16 (out, typeA);
            writeUint16 (out, recordClass);
            writeUint32 (out, ttl);
            writeUint16 (out, 4);
            writeUint32 (out, address);
        }
    }

    std::vector<uint8_t> addressAnswer (const std::string& label, const std::vector<uint32_t>& addresses,
                                        bool goodbye)
    {
        std::vector<uint8_t> out;
        writeResponseHeader (out, uint16_t (addresses.size()));
        for (const uint32_t address : addresses)
            writeAddressRecord (out, label, classInCacheFlush, goodbye ? 0 : recordTtlSeconds, address);
        return out;
    }

    std::vector<uint8_t> probeQuery (const std::string& label, const std::vector<uint32_t>& addresses)
    {
        std::vector<uint8_t> out;
        writeHeader (out, 0, 1, 0, uint16_t (addresses.size()));
        writeHostName (out, label);
        writeUint16 (out, typeAny);
        writeUint16 (out, classIn);
        // Proposed records go without the cache-flush bit.
        for (const uint32_t address : addresses)
            writeAddressRecord (out, label, classIn, recordTtlSeconds, address);
        return out;
    }

    std::vector<uint8_t> nsecAnswer (const std::string& label)
    {
        // The name is needed twice, as the record's owner and as the NSEC "next name", and its
        // size goes into the data length.
        std::vector<uint8_t> name;
        writeHostName (name, label);

        std::vector<uint8_t> out;
        writeResponseHeader (out, 1);
        out.insert (out.end(), name.begin(), name.end());
        writeUint16 (out, typeNsec);
        writeUint16 (out, classInCacheFlush);
        writeUint32 (out, recordTtlSeconds);
        // The 3 counts the window number, the bitmap length and the single bitmap byte. With the
        // 13-byte name of "tavro" the data length is 16.
        writeUint16 (out, uint16_t (name.size() + 3));
        out.insert (out.end(), name.begin(), name.end());
        // Window 0, one bitmap byte, only type A (bit 1) set.
        out.push_back (0x00);
        out.push_back (0x01);
        // Bitmap bits count from the most significant one, so type 1 is 0x80 shifted right once.
        out.push_back (0x40);
        return out;
    }

    namespace
    {
        /** Reads the name at pos into labels; false when it is malformed.
            end is where the question goes on (after the zero byte or the
            first pointer). */
        bool readName (const uint8_t* data, size_t size, size_t pos, std::vector<std::string>& labels, size_t& end)
        {
            labels.clear();
            // Once a pointer has been followed, pos no longer tells where the question continues,
            // so end stays fixed from then on.
            bool jumped = false;
            size_t steps = 0;

            for (;;)
            {
                if (pos >= size)
                    return false;

                const uint8_t length = data[pos];
                if (length == 0)
                {
                    if (! jumped)
                        end = pos + 1;
                    return true;
                }

                // Pointers count as steps too, so a pointer that leads back to itself ends the
                // loop with false at the 41st step.
                if (++steps > maxLabelsPerName)
                    return false;

                if ((length & 0xc0) == 0xc0)
                {
                    if (pos + 1 >= size)
                        return false;
                    // The low six bits of the first byte and all of the second form an offset from
                    // the start of the packet: 0xC0 0x0C gives 12, the first byte after the
                    // header.
                    const size_t target = (size_t (length & 0x3f) << 8) | data[pos + 1];
                    if (target >= size)
                        return false;
                    if (! jumped)
                        end = pos + 2;
                    jumped = true;
                    pos = target;
                    continue;
                }

                // 0x40 to 0xbf: extended and reserved label types, never a length.
                if ((length & 0xc0) != 0)
                    return false;

                // Written as a subtraction because pos < size holds here, so it cannot wrap. A
                // label that fills the packet exactly passes, and the next round then fails for
                // want of a closing zero.
                if (size - pos - 1 < length)
                    return false;

                std::string label (reinterpret_cast<const char*> (data + pos + 1), length);
                // DNS names compare without regard to ASCII case; lowering here lets the caller
                // use a plain comparison.
                for (char& c : label)
                    if (c >= 'A' && c <= 'Z')
                        c = char (c - 'A' + 'a');
                labels.push_back (std::move (label));
                pos += 1 + size_t (length);
            }
        }

        uint16_t readUint16 (const uint8_t* data, size_t pos)
        {
            return uint16_t ((data[pos] << 8) | data[pos + 1]);
        }

        uint32_t readUint32 (const uint8_t* data, size_t pos)
        {
            return (uint32_t (readUint16 (data, pos)) << 16) | readUint16 (data, pos + 2);
        }

        bool isHostName (const std::vector<std::string>& labels, const std::string& label)
        {
            return labels.size() == 2 && labels[0] == label && labels[1] == "local";
        }
    }

    NameClaims readNameClaims (const uint8_t* data, size_t size, const std::string& label)
    {
        NameClaims claims;
        constexpr size_t headerSize = 12;
        if (data == nullptr || size < headerSize)
            return claims;

        const bool response = (data[2] & 0x80) != 0;
        const unsigned questions = readUint16 (data, 4);
        const unsigned answers = readUint16 (data, 6);
        const unsigned authority = readUint16 (data, 8);
        const unsigned additional = readUint16 (data, 10);
        size_t pos = headerSize;
        std::vector<std::string> labels;

        for (unsigned i = 0; i < questions; ++i)
        {
            size_t end = pos;
            if (! readName (data, size, pos, labels, end) || size - end < 4)
                return claims;
            pos = end + 4;
        }

        // Each record takes at least 11 bytes, so a datagram bounds the loop.
        const unsigned records = answers + authority + additional;
        for (unsigned i = 0; i < records; ++i)
        {
            size_t end = pos;
            if (! readName (data, size, pos, labels, end) || size - end < 10)
                return claims;
            const uint16_t type = readUint16 (data, end);
            const uint32_t ttl = readUint32 (data, end + 4);
            const size_t length = readUint16 (data, end + 8);
            const size_t rdata = end + 10;
            if (size - rdata < length)
                return claims;
            pos = rdata + length;

            if (type != typeA || length != 4 || ! isHostName (labels, label))
                continue;
            const uint32_t address = readUint32 (data, rdata);
            const bool inAuthority = i >= answers && i < answers + authority;
            if (response && ttl > 0)
                claims.answered.push_back (address);
            else if (! response && inAuthority)
                claims.probed.push_back (address);
        }
        return claims;
    }

    WantedAnswers readQuestions (const uint8_t* data, size_t size, const std::string& label)
    {
        WantedAnswers wanted;
        constexpr size_t headerSize = 12;
        if (data == nullptr || size < headerSize || (data[2] & 0x80) != 0)
            return wanted;

        const unsigned questionCount = readUint16 (data, 4);
        size_t pos = headerSize;
        std::vector<std::string> labels;

        for (unsigned i = 0; i < questionCount && pos < size; ++i)
        {
            size_t end = pos;
            if (! readName (data, size, pos, labels, end))
                break;
            if (size - end < 4)
                break;

            const uint16_t type = readUint16 (data, end);
            pos = end + 4;

            if (isHostName (labels, label))
            {
                if (type == typeA || type == typeAny)
                    wanted.addresses = true;
                else if (type == typeAaaa)
                    wanted.nsec = true;
            }
        }
        return wanted;
    }
}
