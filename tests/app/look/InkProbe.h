#pragma once

// The shape of what text painted into an image: its inked pixels grouped into
// connected blobs. A minus sign is one flat bar; a face's "missing glyph" box
// is taller than wide; an ellipsis of dots is several blobs.

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace tavro::test
{
    struct Ink
    {
        std::vector<juce::Rectangle<int>> blobs;    // bounding boxes, in scan order
        juce::Rectangle<int> bounds;                // of all blobs
    };

    /** Pixels lighter than half white over transparent or dark ground count as ink. */
    inline Ink inkOf (const juce::Image& image)
    {
        const int w = image.getWidth(), h = image.getHeight();
        std::vector<int> inked ((size_t) (w * h), 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                const auto c = image.getPixelAt (x, y);
                inked[(size_t) (y * w + x)] = c.getAlpha() * c.getBrightness() > 128.0f ? 1 : 0;
            }

        Ink ink;
        std::vector<std::pair<int, int>> stack;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                if (inked[(size_t) (y * w + x)] != 1)
                    continue;
                juce::Rectangle<int> box (x, y, 1, 1);
                stack.push_back ({ x, y });
                inked[(size_t) (y * w + x)] = 2;
                while (! stack.empty())
                {
                    const auto [px, py] = stack.back();
                    stack.pop_back();
                    box = box.getUnion ({ px, py, 1, 1 });
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dx = -1; dx <= 1; ++dx)
                        {
                            const int nx = px + dx, ny = py + dy;
                            if (nx >= 0 && ny >= 0 && nx < w && ny < h && inked[(size_t) (ny * w + nx)] == 1)
                            {
                                inked[(size_t) (ny * w + nx)] = 2;
                                stack.push_back ({ nx, ny });
                            }
                        }
                }
                ink.blobs.push_back (box);
                ink.bounds = ink.bounds.isEmpty() ? box : ink.bounds.getUnion (box);
            }
        return ink;
    }

    /** The image of a component painted on its own, at its size. */
    inline juce::Image paintedAlone (juce::Component& component)
    {
        juce::Image image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
        juce::Graphics g (image);
        component.paintEntireComponent (g, false);
        return image;
    }

    /** The minus sign: U+2212. */
    inline juce::String minusSign()   { return juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x92")); }
    inline juce::String rightArrow()  { return juce::String (juce::CharPointer_UTF8 ("\xe2\x86\x92")); }
}
