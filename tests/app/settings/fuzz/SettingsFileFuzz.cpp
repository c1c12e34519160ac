// libFuzzer target for the settings file as a start reads it: any bytes as
// the settings file, with (by the first byte) no previous file, a whole one,
// or the same bytes as previous file; through the start-up mend, then the
// framework's store and the XML values the setlists are read from (a text
// that would hang the framework's parser must never reach it).
// Checks: damaged bytes are kept byte for byte, what is left to read reads
// as settings, and no temporary file stays.

#include "app/settings/AtomicSettingsFile.h"
#include "app/settings/SettingsRecovery.h"
#include "app/settings/SettingsXml.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace
{
    void fail (const char* what)
    {
        std::fprintf (stderr, "settings fuzz: %s\n", what);
        std::abort();
    }

    const juce::File& folder()
    {
        // tmpfs where there is one: every mend flushes its files to the disk.
        static const juce::File f = [] {
            const juce::File shm ("/dev/shm");
            const auto base = shm.isDirectory() ? shm : juce::File::getSpecialLocation (juce::File::tempDirectory);
            auto dir = base.getChildFile ("tavro-settings-fuzz-" + juce::String (getpid()));
            dir.deleteRecursively();
            dir.createDirectory();
            return dir;
        }();
        return f;
    }

    // File::replaceWithData deletes the file for no bytes; an empty file must stay.
    void write (const juce::File& file, const void* data, size_t size)
    {
        file.deleteFile();
        juce::FileOutputStream out (file);
        if (! out.openedOk() || ! out.write (data, size))
            fail ("could not write the input");
    }

    const char* const wholeFile =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"setlistCount\" val=\"1\"/>\n"
        "  <VALUE name=\"setlist.0.songsXml\"><songs><s file=\"/m/a.mid\"/></songs></VALUE>\n</PROPERTIES>\n";
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const int previousKind = data[0] % 3;
    const juce::MemoryBlock bytes (data + 1, size - 1);

    const auto settings = folder().getChildFile ("Fuzz.settings");
    const auto previous = AtomicSettingsFile::previousFileOf (settings);
    write (settings, bytes.getData(), bytes.getSize());
    if (previousKind == 1)
        write (previous, wholeFile, std::strlen (wholeFile));
    else if (previousKind == 2)
        write (previous, bytes.getData(), bytes.getSize());

    const auto mended = SettingsRecovery::run (settings, juce::Time (2027, 0, 1, 0, 0, 0, 0, false));
    if (mended.needsTelling())
    {
        juce::MemoryBlock kept;
        if (! mended.keptAs.loadFileAsData (kept) || kept != bytes)
            fail ("the damaged bytes were not kept as they were");
        if (mended.previous != juce::File() ? ! AtomicSettingsFile::readsAsSettings (settings) : settings.exists())
            fail ("the mended settings file is neither the previous save nor gone");
        if ((previousKind == 1) != (mended.previous != juce::File()))
            fail ("the whole previous save was not taken, or a damaged one was");
        if (mended.alertText().isEmpty())
            fail ("no text for the alert");
    }
    else
    {
        juce::MemoryBlock left;
        if (! AtomicSettingsFile::readsAsSettings (settings) || ! settings.loadFileAsData (left) || left != bytes)
            fail ("a file that does not read as settings passed, or a readable one changed");
    }

    // What the store reads from here on, as the window reads it.
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    AtomicSettingsFile::leaveSavingToCaller (options);
    juce::PropertiesFile store (settings, options);
    const auto& values = store.getAllProperties();
    for (int i = 0; i < values.size(); ++i)
        if (auto xml = SettingsXml::parse (values.getAllValues()[i]))
            for (auto* song : xml->getChildWithTagNameIterator ("s"))
                (void) song->getStringAttribute ("file").length();

    for (auto& file : folder().findChildFiles (juce::File::findFiles, false))
    {
        if (AtomicSettingsFile::isLeftoverOf (settings, file))
            fail ("a temporary file stayed");
        file.deleteFile();
    }
    return 0;
}
