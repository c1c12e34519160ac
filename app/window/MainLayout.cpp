/*
 * Computes all rectangles of the main window in one pass from top to bottom, keeping nothing
 * between calls. The strips and header rows have fixed heights, so only the body below them takes
 * up changes in window height. There the channel table is measured first, the lists get the height
 * that is left, and the split ratio then divides their width. A splitter drag goes the other way:
 * ratioForDrag turns the pointer position into a ratio, which the next compute takes as input and
 * limits again in pixels.
 */
#include "app/window/MainLayout.h"

#include <algorithm>
#include <cmath>

namespace
{
    using Rect = MainLayout::Rect;

    // No size becomes negative, however small the window.
    Rect box (int x, int y, int w, int h)
    {
        return { x, y, std::max (0, w), std::max (0, h) };
    }

    // A button drawn inside a 30-pixel slot of a header row.
    Rect slotButton (int slotX, int y)
    {
        return box (slotX + 3, y + 2, 24, 18);
    }
}

MainLayout MainLayout::compute (int W, int H, bool channelsShown, float splitRatio, int scrollBarWidth)
{
    MainLayout l;
    W = std::max (0, W);
    H = std::max (0, H);

    // Strips: seven 6-pixel gaps between eight strips in (10, 6, W - 20, 80).
    const int SW = std::max (0, (W - 20 - 42) / 8);
    const int SH = 80;
    for (int i = 0; i < 8; ++i)
    {
        auto& s = l.strips[(size_t) i];
        const int sx = 10 + i * (SW + 6), sy = 6;
        s.bounds = box (sx, sy, SW, SH);
        s.button = box (sx, sy, SW, 22);
        s.value = box (sx, sy + 27, SW - 8, 18);
        s.source = box (sx + 6, sy + 27, 54, 18);
        // The source box ends 60 pixels into the strip. A width of 78 is reached from W = 686,
        // since (686 - 62) / 8 = 78.
        s.showSource = SW >= 78;
        s.fader = box (sx + 1, sy + 35, SW - 2, SH - 35);
        s.meter = box (sx + 6, sy + SH - 8, SW - 12, 4);
    }

    // Header rows from y = 91 inside 10-pixel side margins.
    const int X = 10, U = std::max (0, W - 20);
    int y = 91;
    // Both sides of the title give up 190 pixels, so it stays centred; at W = 580 it is 180 wide.
    l.timeLeft = box (X + U - 190, y, std::min (190, U), 48);
    l.title = box (X + 190, y, U - 380, 48);
    l.updatePill = box (X, y + (48 - 24) / 2, std::min (124, U), 24);
    y += 48;

    l.beat = box (X + U - 200, y, std::min (200, U), 36);
    l.next = box (X + 210, y, U - 420, 36);
    y += 36;

    l.position = box (X, y, std::min (60, U), 35);
    l.length = box (X + U - 60, y, std::min (60, U), 35);
    l.progress = box (X + 65, y + 8, U - 130, 19);
    y += 35;

    int bx = X;
    for (auto* r : { &l.play, &l.stop, &l.nextButton })
    {
        *r = box (bx, y, std::min (70, X + U - bx), 30);
        bx += 76;
    }
    // Four 80-pixel buttons and three 6-pixel gaps make 338. At W = 580 this group starts at x =
    // 232, exactly where the third transport button ends.
    bx = X + U - 338;
    for (auto* r : { &l.settings, &l.panic, &l.lyrics, &l.channels })
    {
        *r = box (bx, y, 80, 30);
        bx += 86;
    }

    // Body: below y = 250, the table at its bottom when shown.
    const int bodyY = 250, W2 = U;
    const int H2 = std::max (0, H - bodyY);
    int LH = H2;
    if (channelsShown)
    {
        // The table wants 100 to 265 pixels and leaves 180 for the lists and gap where it can; the
        // outer minimum keeps it inside a very low body. With H = 600, H2 is 350, the table gets
        // 170 and the lists 350 - 170 - 8 = 172.
        const int th = std::min (H2, std::min (265, std::max (100, H2 - 180)));
        l.channelTable = box (X, bodyY + H2 - th, W2, th);
        l.familyColumnWidth = std::max (W2 - scrollBarWidth - 545, 110);
        LH = std::max (0, H2 - th - 8);
    }
    l.listArea = box (X, bodyY, W2, LH);

    // Split: the song side keeps 300 pixels unless the area itself is narrower.
    const int R = (int) std::lround ((double) (W2 - 10) * (double) splitRatio);
    // The setlist side keeps 180 pixels, or half the area when that is less. With W2 = 560 and a
    // ratio of 0.5, R is 275 but hi is 250, so the left side gets 250, the splitter 10 and the
    // songs 300.
    const int lo = std::min (180, (W2 - 10) / 2);
    const int hi = std::max (lo, W2 - 310);
    // For a tiny area lo can be negative, so the result is also held between 0 and W2.
    const int leftW = std::max (0, std::min (R < lo ? lo : std::min (R, hi), W2));
    const int splitW = std::min (10, W2 - leftW);
    const int rightX = X + leftW + splitW, rightW = W2 - leftW - splitW;

    l.setlistsHeader = box (X, bodyY, leftW, std::min (22, LH));
    l.newSetlist = slotButton (X + leftW - 30, bodyY);
    l.setlistList = box (X, bodyY + 22, leftW, LH - 22);
    l.splitter = box (X + leftW, bodyY, splitW, LH);

    l.songsHeader = box (rightX, bodyY, rightW, std::min (22, LH));
    l.songList = box (rightX, bodyY + 22, rightW, LH - 22);
    const int rightEnd = rightX + rightW;
    l.addSongs = slotButton (rightEnd - 30, bodyY);
    l.open = slotButton (rightEnd - 60, bodyY);
    l.search = slotButton (rightEnd - 90, bodyY);

    // The groups are placed from the right edge inwards, past the three button slots. Transpose
    // starts 258 pixels before the edge, which leaves 42 free in a 300-pixel song side.
    const int vx = rightEnd - 90 - 10 - 86;
    l.volumeGroup = box (vx, bodyY + 1, 86, 20);
    l.volumeDown = box (vx, bodyY + 1, 20, 20);
    l.volumeValue = box (vx + 20, bodyY + 1, 46, 20);
    l.volumeUp = box (vx + 66, bodyY + 1, 20, 20);

    const int tx = vx - 6 - 66;
    l.transposeGroup = box (tx, bodyY + 1, 66, 20);
    l.transposeDown = box (tx, bodyY + 1, 20, 20);
    l.transposeValue = box (tx + 20, bodyY + 1, 26, 20);
    l.transposeUp = box (tx + 46, bodyY + 1, 20, 20);

    return l;
}

float MainLayout::ratioForDrag (Rect listArea, int x, float oldRatio)
{
    // Below 11 pixels the divisor further down would be zero or negative.
    if (listArea.getWidth() < 11)
        return oldRatio;
    // Subtracting 5 puts the pointer at the middle of the 10-pixel splitter, and the divisor
    // matches the width compute multiplies by. For an area at x = 10, 560 wide, a drag to 290
    // gives 275 / 550 = 0.5.
    const float ratio = (float) (x - listArea.getX() - 5) / (float) (listArea.getWidth() - 10);
    return std::clamp (ratio, 0.15f, 0.7f);
}
