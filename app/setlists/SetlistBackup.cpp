/*
 * Turns the whole setlist store into one XML tree for a backup, and a backup file back into a tree
 * whose root has been checked. Writing chains makeDocument, documentText and an atomic file
 * replace. Reading stops at the parsed tree: nothing here changes the store, so the caller applies
 * the result, after count has supplied the figures that replaceQuestion shows.
 */
#include "app/setlists/SetlistBackup.h"

#include "app/settings/AtomicSettingsFile.h"
#include "app/settings/SettingsXml.h"

namespace SetlistBackup
{

std::unique_ptr<juce::XmlElement> makeDocument (const SetlistStore& store)
{
    auto root = std::make_unique<juce::XmlElement> ("tavrobackup");
    root->setAttribute ("version", 1);
    root->setAttribute ("selected", store.getSelected());

    for (auto& setlist : store.getSetlists())
    {
        auto* element = root->createNewChildElement ("setlist");
        element->setAttribute ("name", setlist.name);
        SetlistStore::writeSongElements (*element, setlist);
    }
    return root;
}

juce::String documentText (const juce::XmlElement& root)
{
    return root.toString();
}

juce::File fileFor (const juce::File& chosen)
{
    // A longer name loses only what follows its last dot: "gig 12.5" becomes "gig 12.backup",
    // while plain "gig" becomes "gig.backup".
    return chosen.hasFileExtension (".backup") ? chosen : chosen.withFileExtension (".backup");
}

bool write (const juce::File& target, const SetlistStore& store)
{
    return AtomicSettingsFile::replaceWithText (target, documentText (*makeDocument (store)));
}

std::unique_ptr<juce::XmlElement> read (const juce::File& file)
{
    auto root = SettingsXml::parseFile (file);
    // A file that does not parse and one with a foreign root give the same null, so callers need a
    // single test.
    if (root == nullptr || ! root->getTagName().equalsIgnoreCase ("tavrobackup"))
        return {};
    return root;
}

Counts count (const juce::XmlElement& root)
{
    Counts counts;
    for (auto* setlist : root.getChildIterator())
    {
        // Elements with other tags are passed over, here and among the songs below, so they
        // neither fail the count nor raise it.
        if (! setlist->getTagName().equalsIgnoreCase ("setlist"))
            continue;

        ++counts.setlists;
        for (auto* s : setlist->getChildIterator())
            if (s->getTagName().equalsIgnoreCase ("s"))
                ++counts.songs;
    }
    return counts;
}

juce::String backupFailedMessage (const juce::File& target)
{
    return "Could not write " + target.getFullPathName();
}

juce::String notABackupMessage (const juce::File& file)
{
    return file.getFileName() + " is not a Tavro backup file.";
}

juce::String replaceQuestion (Counts counts)
{
    return "This replaces ALL your setlists and songs with the backup ("
           + juce::String (counts.setlists) + (counts.setlists == 1 ? " setlist, " : " setlists, ")
           + juce::String (counts.songs) + (counts.songs == 1 ? " song" : " songs")
           + ").\n\nThe current setlists are lost. The MIDI and .tavro files themselves are not changed.";
}

} // namespace SetlistBackup
