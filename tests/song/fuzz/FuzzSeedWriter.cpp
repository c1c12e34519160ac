// Writes the starting corpus of the MIDI file fuzzer into a folder: small
// binary files that reach every kind of event and header, the same files
// spelled out in the byte notation, and a text that uses every token form.
// Usage: FuzzSeedWriter FOLDER

#include "tests/support/MidiFileBuilder.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace
{

using tavro::test::Bytes;
using tavro::test::MidiFileBuilder;

struct Seed
{
    std::string name;
    Bytes bytes;
};

std::vector<Seed> binarySeeds()
{
    std::vector<Seed> seeds;

    {
        MidiFileBuilder file (0, 96);
        file.track().tempo (0, 500000).noteOn (0, 0, 60, 100).event (96, { 60, 0 }).endOfTrack();
        seeds.push_back ({ "format0", file.bytes() });
    }
    {
        // Running status across a meta event, System Exclusive in both
        // forms, a one-byte system message, every channel message kind.
        MidiFileBuilder file (1, 480);
        file.track().timeSignature (0, 3, 2).tempo (0, 600000).text (0, 0x06, "Verse")
            .tempo (960, 450000).endOfTrack();
        file.track().text (0, 0x03, "Piano").program (0, 0, 5).controller (0, 0, 7, 90)
            .noteOn (0, 0, 60, 80).text (10, 0x05, "la").event (10, { 62, 70 })
            .sysex (0, { 0x7E, 0x7F, 0x09, 0x01, 0xF7 }).sysex (5, { 0x43, 0x10 }, 0xF7)
            .event (0, { 0xF2 }).event (0, { 0xA0, 60, 30 }).event (0, { 0xD0, 20 })
            .event (0, { 0xE0, 0x00, 0x40 }).noteOff (240, 0, 60).noteOff (0, 0, 62, 64)
            .endOfTrack (0x0FFFFFFF);
        file.track().noteOn (0, 9, 36, 127).noteOn (120, 9, 36, 0).endOfTrack();
        seeds.push_back ({ "format1", file.bytes() });
    }
    {
        MidiFileBuilder file (1, 0xE728);   // SMPTE: 25 frames, 40 ticks each
        file.track().noteOn (0, 1, 40, 1).noteOff (1000, 1, 40).endOfTrack();
        seeds.push_back ({ "smpte", file.bytes() });
    }
    {
        // A wrong chunk length and trailing bytes after the last track.
        MidiFileBuilder file (1, 192);
        file.track().declaredLength (3).controller (0, 2, 64, 127).endOfTrack();
        file.track().declaredLength (0xFFFFFFFF).noteOn (0, 2, 50, 50).endOfTrack();
        file.trailing ({ 'M', 'T', 'r', 'k', 0, 0, 0, 0 });
        seeds.push_back ({ "lengths", file.bytes() });
    }
    {
        MidiFileBuilder file (1, 480);
        file.declaredTracks (0);
        seeds.push_back ({ "notracks", file.bytes() });
    }
    {
        // No end of track: the read runs off the end.
        MidiFileBuilder file (1, 480);
        file.track().noteOn (0, 0, 60, 100).event (0x7FFFFFF, { 60, 0 });
        seeds.push_back ({ "unterminated", file.bytes() });
    }

    return seeds;
}

/** Spells bytes out as hexadecimal tokens, sixteen to a line, with a
    comment now and then. */
std::string asByteNotation (const Bytes& bytes)
{
    std::string text = "; generated\n";
    char token[4];
    for (size_t i = 0; i < bytes.size(); ++i)
    {
        std::snprintf (token, sizeof token, "%02x", bytes[i]);
        text += token;
        text += (i % 16 == 15 || i + 1 == bytes.size()) ? "\n" : " ";
    }
    return text;
}

/** A file in the byte notation that uses every token form. */
const char* const everyTokenForm =
    "\"MThd\" 4'6 ; header\n"
    "2'1 2'2 2u'480\n"
    "# conductor\n"
    "4d 54 72 6b 4'24\n"
    "v0 ff 51 03 t120\n"
    "v0 ff 58 04 '4 '2 '24 '8\n"
    "v0 ff 01 v5 \"a \\\"b\\\"\"\n"
    "v0 ff 7f 04 4'1.5\n"
    "v0 ff 7f 08 8u'-2.25\n"
    "v0 ff 2f 00\n"
    "\"MTrk\" 4'0\n"
    "v0 90 +< 64 v128 +< 0 / off with running status\n"
    "v0 e0 p0.25 v268435455 e0 p-1\n"
    "v0 b0 0111 1010,0101 v0 c0 1,1\n"
    "v0 90 3c '-1\n"
    "v0 ff 2f 0 +\n"
    "3'65535 1'300 2'-1\r\n";

bool writeFile (const std::string& path, const std::string& content)
{
    std::ofstream out (path, std::ios::binary);
    out.write (content.data(), (std::streamsize) content.size());
    return (bool) out;
}

} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: " << argv[0] << " FOLDER" << std::endl;
        return 2;
    }

    const std::string folder = argv[1];
    bool ok = writeFile (folder + "/text-every-token", everyTokenForm);

    for (const auto& seed : binarySeeds())
    {
        ok = writeFile (folder + "/bin-" + seed.name, std::string (seed.bytes.begin(), seed.bytes.end())) && ok;
        ok = writeFile (folder + "/text-" + seed.name, asByteNotation (seed.bytes)) && ok;
    }

    if (! ok)
        std::cerr << "could not write the seeds into " << folder << std::endl;
    return ok ? 0 : 1;
}
