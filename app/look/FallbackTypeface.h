#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <memory>
#include <vector>

/** What a TrueType face held in memory covers: whether its character map has a
    character, and how much of the face's height (ascender to descender, the
    unit the framework scales glyphs by) its em takes. Reads the face's own
    tables, so a missing character is never mistaken for its "missing glyph"
    box. The data must outlive the object. Any thread, one at a time.
*/
class FaceCoverage
{
public:
    FaceCoverage (const void* data, size_t size);
    ~FaceCoverage();

    /** False when the data is no face the reader knows. */
    bool isFace() const noexcept;

    /** False also when the data is no face. */
    bool has (juce::juce_wchar character) const;

    /** The em's share of the height, 1 when the data is no face. */
    float emShareOfHeight() const noexcept   { return emShare; }

private:
    struct Face;
    std::unique_ptr<Face> face;
    float emShare = 1.0f;

    JUCE_DECLARE_NON_COPYABLE (FaceCoverage)
};

//==============================================================================
/** A typeface that draws each character with the first of its faces that has
    it: the main face, else the fallbacks in order, else the face the last
    resort finds for it (the machine's), else the main face's "missing glyph"
    box. A fallback glyph is scaled so that its em matches the
    main face's, and sits on the same baseline. Glyphs are copied in as they are
    first needed. Message thread.
*/
class FallbackTypeface : public juce::CustomTypeface
{
public:
    struct Face
    {
        juce::Typeface::Ptr typeface;
        std::shared_ptr<const FaceCoverage> coverage;
    };

    /** A face that has the character, or one with no typeface. */
    using LastResort = std::function<Face (juce::juce_wchar)>;

    /** Named after the main face with " with symbols": fonts of the two never
        compare equal, so cached glyph images are not shared between them. */
    FallbackTypeface (Face mainFace, std::vector<Face> fallbacks, LastResort lastResort = {});

    /** True when the main face alone has every character of the text. */
    bool mainFaceDraws (const juce::String& text) const;

    const juce::Typeface::Ptr& getMainFace() const noexcept   { return mainFace.typeface; }

protected:
    bool loadGlyphIfPossible (juce::juce_wchar character) override;

private:
    Face mainFace;
    std::vector<Face> fallbacks;
    LastResort lastResort;

    JUCE_DECLARE_NON_COPYABLE (FallbackTypeface)
};
