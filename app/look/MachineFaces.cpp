/*
 * Finds an installed face for a character in two steps: fontconfig ranks the candidate files, then
 * the chosen file is loaded and its own character map is checked. faceFor is the entry point and
 * remembers the answer per character; faceOfFile remembers it per path, so characters found in the
 * same file share one loaded copy. Both caches are guarded by the one lock that faceFor takes.
 */
#include "app/look/MachineFaces.h"

#include <fontconfig/fontconfig.h>

namespace
{
    // The largest face file read; CJK collections are some 20 MB.
    constexpr juce::int64 maxFaceFileBytes = 64 * 1024 * 1024;

    // The face's bytes and what it covers, kept together: the coverage reads
    // the bytes for as long as it lives.
    struct FaceData
    {
        explicit FaceData (juce::MemoryBlock b) : bytes (std::move (b)), coverage (bytes.getData(), bytes.getSize()) {}

        // Must stay declared before coverage: members are built in this order and destroyed in
        // reverse, so the bytes are there for the coverage's whole life.
        juce::MemoryBlock bytes;
        FaceCoverage coverage;
    };
}

juce::File machineFaceFileFor (juce::juce_wchar character)
{
    if (FcInit() != FcTrue)
        return {};

    auto* pattern = FcNameParse (reinterpret_cast<const FcChar8*> ("sans-serif"));
    if (pattern == nullptr)
        return {};
    if (auto* wanted = FcCharSetCreate())
    {
        FcCharSetAddChar (wanted, (FcChar32) character);
        FcPatternAddCharSet (pattern, FC_CHARSET, wanted);
        // The pattern keeps its own reference to the set, so this only gives up ours.
        FcCharSetDestroy (wanted);
    }
    FcPatternAddBool (pattern, FC_SCALABLE, FcTrue);
    // Both substitutions must come before the sort, which relies on a completed pattern to rank
    // properly.
    FcConfigSubstitute (nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute (pattern);

    juce::File found;
    FcResult result = FcResultNoMatch;
    if (auto* fonts = FcFontSort (nullptr, pattern, FcFalse, nullptr, &result))
    {
        for (int i = 0; i < fonts->nfont && found == juce::File(); ++i)
        {
            auto* font = fonts->fonts[i];
            FcCharSet* has = nullptr;
            FcChar8* file = nullptr;
            int index = 0;
            FcBool outline = FcFalse;
            // The sort only ranks faces, so one without the character can still be in the list.
            if (FcPatternGetCharSet (font, FC_CHARSET, 0, &has) != FcResultMatch || ! FcCharSetHasChar (has, (FcChar32) character))
                continue;
            if (FcPatternGetString (font, FC_FILE, 0, &file) != FcResultMatch || file == nullptr)
                continue;
            // A missing index leaves 0 and is accepted; a missing outline flag leaves false and is
            // refused.
            FcPatternGetInteger (font, FC_INDEX, 0, &index);
            FcPatternGetBool (font, FC_OUTLINE, 0, &outline);
            // The framework reads only a collection's first face from memory.
            if (index != 0 || outline != FcTrue)
                continue;
            // The path is copied into a String here, since file points into the font set destroyed
            // below.
            const juce::File candidate (juce::String (juce::CharPointer_UTF8 (reinterpret_cast<const char*> (file))));
            if (candidate.existsAsFile())
                found = candidate;
        }
        FcFontSetDestroy (fonts);
    }
    FcPatternDestroy (pattern);
    return found;
}

FallbackTypeface::Face MachineFaces::faceFor (juce::juce_wchar character)
{
    // Held through the search and the file read. faceOfFile relies on it and must not lock again,
    // as std::mutex is not recursive.
    const std::lock_guard<std::mutex> l (lock);
    if (auto known = byCharacter.find (character); known != byCharacter.end())
        return known->second;

    FallbackTypeface::Face face;
    const auto file = machineFaceFileFor (character);
    if (file.existsAsFile())
    {
        face = faceOfFile (file);
        if (face.coverage == nullptr || ! face.coverage->has (character))
            face = {};
    }
    // An empty face is stored as well, so a character without a face costs only one search.
    byCharacter[character] = face;
    return face;
}

FallbackTypeface::Face MachineFaces::faceOfFile (const juce::File& file)
{
    const auto path = file.getFullPathName();
    if (auto known = byFile.find (path); known != byFile.end())
        return known->second;

    FallbackTypeface::Face face;
    juce::MemoryBlock bytes;
    if (file.getSize() <= maxFaceFileBytes && file.loadFileAsData (bytes) && bytes.getSize() > 0)
    {
        auto data = std::make_shared<const FaceData> (std::move (bytes));
        if (data->coverage.isFace())
        {
            face.typeface = juce::Typeface::createSystemTypefaceFor (data->bytes.getData(), data->bytes.getSize());
            // Points at the coverage but shares ownership of the whole FaceData, so the bytes live
            // as long as any copy of this pointer.
            face.coverage = std::shared_ptr<const FaceCoverage> (data, &data->coverage);
        }
    }
    // Files that are too large, unreadable or no face are stored as empty and not tried again.
    byFile[path] = face;
    return face;
}
