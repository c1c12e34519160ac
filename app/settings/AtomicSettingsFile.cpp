#include "app/settings/AtomicSettingsFile.h"

#include "app/settings/SettingsXml.h"

#include <cerrno>
#include <cstdio>
#include <functional>
#include <unistd.h>

namespace AtomicSettingsFile
{

namespace
{
    /** A complete copy of source at temporary, which does not exist yet: a
        hard link, or else the bytes copied and flushed to the disk. */
    bool copyToTemporary (const juce::File& source, const juce::File& temporary)
    {
        if (::link (source.getFullPathName().toRawUTF8(), temporary.getFullPathName().toRawUTF8()) == 0)
            return true;

        juce::FileInputStream in (source);
        juce::FileOutputStream out (temporary);
        if (! in.openedOk() || ! out.openedOk())
            return false;
        if (out.writeFromInputStream (in, -1) != in.getTotalLength())
            return false;
        out.flush();
        return ! out.getStatus().failed();
    }

    /** replaceWithData, with beforeRename run once the new bytes are whole
        on the disk and before they take the target's name. */
    bool replace (const juce::File& target, const void* data, size_t size, const std::function<void()>& beforeRename)
    {
        if (target == juce::File() || target.isDirectory() || ! target.getParentDirectory().createDirectory())
            return false;

        // Deletes the temporary file on every way out except a completed rename.
        juce::TemporaryFile temporary (target);

        {
            juce::FileOutputStream out (temporary.getFile());
            if (! out.openedOk() || ! out.write (data, size))
                return false;

            out.flush();    // fsync: the rename must never publish blocks still in flight
            if (out.getStatus().failed())
                return false;
        }

        if (beforeRename)
            beforeRename();

        // Not File::moveFileTo: when a rename fails that copies over the target in place.
        return std::rename (temporary.getFile().getFullPathName().toRawUTF8(),
                            target.getFullPathName().toRawUTF8()) == 0;
    }
}

bool replaceWithData (const juce::File& target, const void* data, size_t size)
{
    return replace (target, data, size, {});
}

bool replaceWithText (const juce::File& target, const juce::String& text)
{
    const auto utf8 = text.toUTF8();
    return replaceWithData (target, utf8.getAddress(), utf8.sizeInBytes() - 1);
}

juce::String propertiesText (juce::PropertySet& values)
{
    // The same document juce::PropertiesFile writes and reads back.
    juce::XmlElement doc ("PROPERTIES");
    const auto& props = values.getAllProperties();

    for (int i = 0; i < props.size(); ++i)
    {
        auto* e = doc.createNewChildElement ("VALUE");
        e->setAttribute ("name", props.getAllKeys()[i]);

        // Only what the reader takes back goes in as XML: a name such as
        // "<b>a<i/></b>" stays text, or the next start could not read it.
        if (auto child = SettingsXml::parse (props.getAllValues()[i]))
            e->addChildElement (child.release());
        else
            e->setAttribute ("val", props.getAllValues()[i]);
    }
    return doc.toString();
}

bool save (juce::PropertiesFile& store)
{
    const juce::ScopedLock lock (store.getLock());
    const auto target = store.getFile();

    // The file about to be replaced becomes the previous one while it stays
    // in place; a damaged one never replaces a good previous file. When this
    // fails the older previous file stays and the save goes on.
    const auto keepPrevious = [&target]
    {
        if (! target.existsAsFile() || ! readsAsSettings (target))
            return;
        juce::TemporaryFile temporary (target);
        if (copyToTemporary (target, temporary.getFile()))
            std::rename (temporary.getFile().getFullPathName().toRawUTF8(),
                         previousFileOf (target).getFullPathName().toRawUTF8());
    };

    const auto text = propertiesText (store);
    const auto utf8 = text.toUTF8();
    if (! replace (target, utf8.getAddress(), utf8.sizeInBytes() - 1, keepPrevious))
        return false;

    store.setNeedsToBeSaved (false);
    return true;
}

juce::File previousFileOf (const juce::File& settingsFile)
{
    return settingsFile.getSiblingFile (settingsFile.getFileName() + ".previous");
}

bool readsAsSettings (const juce::File& file)
{
    // The framework's own test when it loads the file, and what would hang it.
    const auto root = SettingsXml::parseFile (file);
    return root != nullptr && root->hasTagName ("PROPERTIES");
}

bool keepCopy (const juce::File& source, const juce::File& destination)
{
    if (destination.exists())
        return false;
    const auto from = source.getFullPathName();
    const auto to = destination.getFullPathName();
    // A hard link is a whole copy at once, and never replaces a file.
    if (::link (from.toRawUTF8(), to.toRawUTF8()) == 0)
        return true;
    if (errno == EEXIST)
        return false;

    juce::TemporaryFile temporary (source);
    if (! copyToTemporary (source, temporary.getFile()) || destination.exists())
        return false;
    return std::rename (temporary.getFile().getFullPathName().toRawUTF8(), to.toRawUTF8()) == 0;
}

bool isLeftoverOf (const juce::File& settingsFile, const juce::File& candidate)
{
    const auto name = candidate.getFileName();
    return candidate.getParentDirectory() == settingsFile.getParentDirectory()
        && name.startsWith (settingsFile.getFileNameWithoutExtension() + "_temp")
        && name.endsWith (settingsFile.getFileExtension())
        && candidate.existsAsFile();
}

bool saveIfNeeded (juce::PropertiesFile& store)
{
    const juce::ScopedLock lock (store.getLock());
    return ! store.needsToBeSaved() || save (store);
}

void leaveSavingToCaller (juce::PropertiesFile::Options& options)
{
    options.doNotSave = true;
    options.millisecondsBeforeSaving = -1;
}

} // namespace AtomicSettingsFile
