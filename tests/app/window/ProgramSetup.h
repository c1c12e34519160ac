#pragma once

// What the end-to-end tests give the real program before it starts: generated
// songs and a settings file with the TimGM6mb sound font, JACK as the audio
// device, a control key, a host name and one setlist.

#include "tests/app/window/HaveJack.h"
#include "tests/app/RunningApp.h"
#include "tests/support/MidiFileBuilder.h"

namespace tavro::test
{
    inline const char* const timGm6mb = "/usr/share/sounds/sf2/TimGM6mb.sf2";

    /** Why the program cannot play here (a reason to skip), empty when it can. */
    inline std::string missingForPlaying()
    {
        if (! haveDisplay())
            return "no display: run under scripts/with-xvfb.sh";
        if (! haveJack())
            return "no JACK server: run under scripts/with-jackd.sh";
        if (! fs::exists (timGm6mb))
            return std::string ("needs ") + timGm6mb + " (Debian package timgm6mb-soundfont)";
        return {};
    }

    /** A piano song of some quarter-second notes at 120 bpm. */
    inline void writeSong (const fs::path& file, int notes)
    {
        MidiFileBuilder builder (0, 480);
        auto& track = builder.track();
        track.tempo (0, 500000).program (0, 0, 0);
        for (int i = 0; i < notes; ++i)
            track.noteOn (0, 0, 60 + (i % 12), 100).noteOff (240, 0, 60 + (i % 12));
        track.endOfTrack();
        const auto bytes = builder.bytes();
        std::ofstream (file, std::ios::binary).write (reinterpret_cast<const char*> (bytes.data()), (std::streamsize) bytes.size());
    }

    /** Writes the program's settings into a home folder; keyXml and hostXml go
        into attributes as they are (escape them). */
    inline void writeProgramSettings (const fs::path& home, const std::string& keyXml, const std::string& hostXml,
                                      const std::string& setlistName, const std::vector<fs::path>& songs)
    {
        const auto file = RunningApp::settingsFileIn (home);
        fs::create_directories (file.parent_path());
        std::ofstream out (file);
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
            << "  <VALUE name=\"soundFontPath\" val=\"" << timGm6mb << "\"/>\n"
            << "  <VALUE name=\"webControlKey\" val=\"" << keyXml << "\"/>\n"
            << "  <VALUE name=\"webHostName\" val=\"" << hostXml << "\"/>\n"
            << "  <VALUE name=\"checkForUpdates\" val=\"0\"/>\n"
            << "  <VALUE name=\"setlistCount\" val=\"1\"/>\n"
            << "  <VALUE name=\"selectedSetlist\" val=\"0\"/>\n"
            << "  <VALUE name=\"setlist.0.name\" val=\"" << setlistName << "\"/>\n"
            << "  <VALUE name=\"setlist.0.songsXml\"><songs>";
        for (auto& song : songs)
            out << "<s file=\"" << song.string() << "\"/>";
        out << "</songs></VALUE>\n"
            << "  <VALUE name=\"audioDeviceState\">\n"
            << "    <DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"system\" audioInputDeviceName=\"\""
            << " audioDeviceRate=\"48000.0\" audioDeviceBufferSize=\"512\"/>\n"
            << "  </VALUE>\n</PROPERTIES>\n";
    }
}
