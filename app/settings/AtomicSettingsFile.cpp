#include "app/settings/AtomicSettingsFile.h"

#include <cstdio>

namespace AtomicSettingsFile
{

bool replaceWithData (const juce::File& target, const void* data, size_t size)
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

    // Not File::moveFileTo: when a rename fails that copies over the target in place.
    return std::rename (temporary.getFile().getFullPathName().toRawUTF8(),
                        target.getFullPathName().toRawUTF8()) == 0;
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

        if (auto child = juce::parseXML (props.getAllValues()[i]))
            e->addChildElement (child.release());
        else
            e->setAttribute ("val", props.getAllValues()[i]);
    }
    return doc.toString();
}

bool save (juce::PropertiesFile& store)
{
    const juce::ScopedLock lock (store.getLock());

    if (! replaceWithText (store.getFile(), propertiesText (store)))
        return false;

    store.setNeedsToBeSaved (false);
    return true;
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
