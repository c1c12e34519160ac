/*
 * Works out where in the bar a song is and draws it as a row of dots beside the time signature. A
 * 60 Hz timer computes the state, packs it into one number and asks for a repaint when that number
 * changes. paint computes the state afresh from the song and positionSource, so nothing but the
 * last key is kept between the two.
 */
#include "app/look/BeatIndicator.h"

#include "app/look/Palette.h"

#include <cmath>

BeatIndicator::BeatIndicator()
{
    // Clicks go through to whatever lies beneath.
    setInterceptsMouseClicks (false, false);
    startTimerHz (60);
}

BeatIndicator::~BeatIndicator()
{
    stopTimer();
}

BeatIndicator::BeatState BeatIndicator::signatureAt (const Song* s, bool hasPosition, double seconds)
{
    BeatState state;
    if (s == nullptr || s->timeSignatures.empty())
        return state;

    // A stopped song shows its first time signature without a lit beat.
    state.numerator = s->timeSignatures.front().numerator;
    state.denominator = s->timeSignatures.front().denominator;
    if (! hasPosition || seconds < 0.0)
        return state;

    const double q = (double) s->ticksPerQuarterNote;
    // Without a tempo map the song runs at two quarter notes per second, that is 120 bpm.
    double tick = 2.0 * seconds * q;
    if (! s->tempo.empty())
    {
        const TempoPoint* point = &s->tempo.front();
        for (auto& p : s->tempo)
            if (p.seconds <= seconds)
                point = &p;
        // Counts on from the last tempo point reached. With 480 ticks per quarter, a point at 10
        // s, tick 9600 and 90 bpm puts 12 s at 2 * 90 * 480 / 60 + 9600 = 11040.
        tick = (seconds - point->seconds) * point->bpm * q / 60.0 + (double) point->tick;
    }

    const TimeSignature* signature = &s->timeSignatures.front();
    for (auto& ts : s->timeSignatures)
        if ((double) ts.tick <= tick)
            signature = &ts;

    state.numerator = signature->numerator;
    state.denominator = signature->denominator;

    // A beat is one note of the denominator: in 6/8 with 480 ticks per quarter it lasts 4 * 480 /
    // 8 = 240 ticks. Tick 1680 is then beat 7, which is beat 1 of the second bar, counted from 0.
    const double beats = (tick - (double) signature->tick) / (4.0 * q / (double) signature->denominator);
    // Before the first signature there is no beat, and a numerator below 1 cannot be used as the
    // divisor in fmod.
    if (beats < 0.0 || state.numerator < 1)
        return state;

    const double whole = std::floor (beats);
    state.beat = (int32_t) std::fmod (whole, (double) state.numerator);
    // Starts at 1 and falls towards 0.35, quickest at first: halfway through the beat it is about
    // 0.6.
    state.flash = (float) (1.0 - std::pow (beats - whole, 0.7) * 0.65);
    return state;
}

BeatIndicator::BeatState BeatIndicator::currentSignature() const
{
    // Calling an empty std::function throws, so the source is tested first.
    const bool hasSource = (bool) positionSource;
    return signatureAt (song.get(), hasSource, hasSource ? positionSource() : -1.0);
}

void BeatIndicator::timerCallback()
{
    const auto state = currentSignature();
    // The brightness enters in steps of 1/24, so smaller changes cause no repaint.
    const int32_t key = ((state.denominator * 100 + state.numerator) * 100 + state.beat) * 1000
                        + 2000 + (int32_t) (24.0f * state.flash);
    if (key != lastKey)
    {
        lastKey = key;
        repaint();
    }
}

void BeatIndicator::paint (juce::Graphics& g)
{
    if (song == nullptr || ! song->hasTiming)
        return;

    const auto state = currentSignature();
    // At most 12 dots are drawn. In a longer bar the later beats light none, while the text still
    // gives the real numerator.
    const int n = juce::jlimit (1, 12, (int) state.numerator);
    const float size = n <= 8 ? 16.0f : 12.0f;
    const float gap = n <= 8 ? 9.0f : 6.0f;
    // The row ends at the right edge: four dots take 3 * 9 + 4 * 16 = 91 pixels.
    const float x0 = (float) getWidth() - ((float) (n - 1) * gap + (float) n * size);
    const float top = (float) getHeight() / 2.0f - size / 2.0f;

    for (int i = 0; i < n; ++i)
    {
        const float x = x0 + (float) i * (size + gap);
        const auto colour = i == 0 ? Palette::downbeat : Palette::accent;

        g.setColour (Palette::inset);
        g.fillEllipse (x, top, size, size);
        g.setColour (colour.withAlpha (0.35f));
        g.drawEllipse (x + 0.5f, top + 0.5f, size - 1.0f, size - 1.0f, 1.0f);

        if (i == state.beat && state.flash > 0.0f)
        {
            const juce::Point<float> centre (x + size / 2.0f, top + size / 2.0f);
            // The gradient reaches 1.1 dot sizes from the centre and the ellipse 1.05, so the glow
            // has almost faded out at its edge.
            juce::ColourGradient glow (colour.withAlpha (0.45f * state.flash), centre,
                                       colour.withAlpha (0.0f), centre.translated (1.1f * size, 0.0f), true);
            g.setGradientFill (glow);
            g.fillEllipse (x - 0.55f * size, top - 0.55f * size, 2.1f * size, 2.1f * size);

            juce::ColourGradient body (colour.brighter (0.5f).withAlpha (state.flash),
                                       centre.translated (-0.18f * size, -0.18f * size),
                                       colour.withAlpha (state.flash), { x + size, top + size }, true);
            g.setGradientFill (body);
            g.fillEllipse (x + 1.5f, top + 1.5f, size - 3.0f, size - 3.0f);
        }
    }

    g.setColour (Palette::mutedText);
    g.setFont (juce::Font (20.0f));
    g.drawText (juce::String (state.numerator) + "/" + juce::String (state.denominator),
                juce::Rectangle<float> (0.0f, 0.0f, x0 - 10.0f, (float) getHeight()),
                juce::Justification::centredRight, false);
}
