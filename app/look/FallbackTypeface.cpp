/*
 * Picks a face for each character by looking in the faces' own character maps, then copies the
 * chosen outline into one combined typeface. FreeType is used here only to answer coverage
 * questions and to measure the em; the outlines come from the framework's typefaces. mainFaceDraws
 * lets a caller stay with the plain main face, while loadGlyphIfPossible fills in glyphs as the
 * framework asks for them.
 */
#include "app/look/FallbackTypeface.h"

#include <algorithm>

#include <ft2build.h>
#include FT_FREETYPE_H

struct FaceCoverage::Face
{
    FT_Library library = nullptr;
    FT_Face face = nullptr;

    // The face goes before the library, because closing a FreeType library also frees its faces
    // and a later FT_Done_Face would touch freed memory.
    ~Face()
    {
        if (face != nullptr)
            FT_Done_Face (face);
        if (library != nullptr)
            FT_Done_FreeType (library);
    }
};

FaceCoverage::FaceCoverage (const void* data, size_t size)
    : face (std::make_unique<Face>())
{
    if (FT_Init_FreeType (&face->library) != 0)
    {
        face->library = nullptr;
        return;
    }
    if (FT_New_Memory_Face (face->library, static_cast<const FT_Byte*> (data), (FT_Long) size, 0, &face->face) != 0)
    {
        face->face = nullptr;
        return;
    }
    // FreeType gives the descender as a negative number, so the subtraction adds it: ascender
    // 1000, descender -250 and an em of 1000 give 1000 / 1250 = 0.8.
    const auto height = (float) (face->face->ascender - face->face->descender);
    if (height > 0.0f && face->face->units_per_EM > 0)
        emShare = (float) face->face->units_per_EM / height;
}

// Defined here because the unique_ptr needs the complete Face to delete it.
FaceCoverage::~FaceCoverage() = default;

bool FaceCoverage::isFace() const noexcept
{
    return face->face != nullptr;
}

bool FaceCoverage::has (juce::juce_wchar character) const
{
    // FreeType returns glyph index 0 for a character that the map lacks.
    return face->face != nullptr && FT_Get_Char_Index (face->face, (FT_ULong) character) != 0;
}

//==============================================================================
FallbackTypeface::FallbackTypeface (Face main, std::vector<Face> others, LastResort last)
    : mainFace (std::move (main)), fallbacks (std::move (others)), lastResort (std::move (last))
{
    // Both pointers are dereferenced without further checks, here and in the lookups.
    jassert (mainFace.typeface != nullptr && mainFace.coverage != nullptr);
    setCharacteristics (mainFace.typeface->getName() + " with symbols", mainFace.typeface->getStyle(),
                        mainFace.typeface->getAscent(), 0);
}

bool FallbackTypeface::mainFaceDraws (const juce::String& text) const
{
    for (auto t = text.getCharPointer(); ! t.isEmpty();)
    {
        const auto c = t.getAndAdvance();
        if (c >= 0x20 && c < 0x7f)
            continue;   // every face here has printable ASCII
        // Control characters such as a newline miss the ASCII shortcut and are looked up too.
        if (! mainFace.coverage->has (c))
            return false;
    }
    return true;
}

bool FallbackTypeface::loadGlyphIfPossible (juce::juce_wchar character)
{
    const auto draws = [character] (const Face& f)
    {
        return f.typeface != nullptr && f.coverage != nullptr && f.coverage->has (character);
    };

    // Stays on the main face when no other has the character, which yields its "missing glyph"
    // box.
    const Face* source = &mainFace;
    // Declared outside the branch because source may point to it until the glyph is added.
    Face machineFace;
    if (! mainFace.coverage->has (character))
    {
        const auto fallback = std::find_if (fallbacks.begin(), fallbacks.end(), draws);
        if (fallback != fallbacks.end())
            source = &*fallback;
        else if (lastResort != nullptr && draws (machineFace = lastResort (character)))
            source = &machineFace;
    }

    // Both faces give glyphs in units of their own height; the em is what must match.
    const float scale = mainFace.coverage->emShareOfHeight() / source->coverage->emShareOfHeight();
    const auto text = juce::String::charToString (character);

    juce::Path shape;
    source->typeface->getOutlineForGlyph ((int) character, shape);
    // With em shares of 0.75 for the main face and 0.6 for the source, the scale is 1.25. The
    // advance width below takes the same factor, so spacing fits the scaled shape.
    shape.applyTransform (juce::AffineTransform::scale (scale));
    addGlyph (character, shape, source->typeface->getStringWidth (text) * scale);
    return true;
}
