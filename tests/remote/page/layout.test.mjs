// Lyrics a singer can read: at three screen sizes, in view-only and control
// mode and with the family panel open, every word stays whole on one row (or,
// with the font at its floor, breaks only at a hyphen the page placed), no lyric
// letter lies under a control, lines stand apart, and no chord label is cut
// while the row slides. Screenshots of each go to the test output folder.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { Host, launchBrowser, servedPage, eventually, advance, screenshotPath, lyricSyllables, lyricChords } from './support.mjs';

let host, browser;
before (async () => { host = await new Host ().start (); browser = await launchBrowser (); });
after (async () => { await browser?.close (); await host?.stop (); });

const doc = { rev: 3, songRev: 3, song: 'Late Joiner', duration: 72, ppq: 480, tempo: [[0, 0, 100]], sigs: [[0, 4, 4]],
              sections: [{ time: 0, name: 'Intro' }, { time: 12, name: 'Verse' }, { time: 30, name: 'Chorus' }],
              lyrics: lyricSyllables (undefined, 12), chords: lyricChords };

// Everything the page measures about itself, in one pass.
function measure () {
  const rectsOf = el => [...el.getClientRects ()].filter (r => r.width > 0 && r.height > 0);
  const shown = el => el && ! el.closest ('[hidden]') && rectsOf (el).length > 0;
  const overlap = (a, b) => a.left < b.right - 0.5 && b.left < a.right - 0.5 && a.top < b.bottom - 0.5 && b.top < a.bottom - 0.5;
  const view = document.getElementById ('lyrics').getBoundingClientRect ();
  const clip = r => ({ left: Math.max (r.left, view.left, 0), right: Math.min (r.right, view.right, innerWidth),
                       top: Math.max (r.top, view.top, 0), bottom: Math.min (r.bottom, view.bottom, innerHeight) });
  const size = parseFloat (getComputedStyle (document.getElementById ('lyricText')).fontSize);

  // Words: runs of letters between blanks across a line's syllables.
  const broken = [], hyphenated = [];
  const lines = [...document.querySelectorAll ('#lyricText .line')];
  for (const line of lines) {
    const chars = [];
    const walker = document.createTreeWalker (line, NodeFilter.SHOW_TEXT);
    for (let node; (node = walker.nextNode ());)
      for (let i = 0; i < node.data.length; ++i) chars.push ({ node, i, c: node.data[i] });
    let word = [];
    const finish = () => {
      const letters = word.filter (ch => ch.c !== '\u00AD');
      if (letters.length === 0) return;
      // Each row with the character before its first one (a soft hyphen has no box of its own).
      const rows = [];
      let top = null;
      word.forEach ((ch, k) => {
        const range = document.createRange ();
        range.setStart (ch.node, ch.i); range.setEnd (ch.node, ch.i + 1);
        // At a row's start a character's range may also give an empty box at the end of the row before.
        const r = [...range.getClientRects ()].filter (x => x.width > 0).pop ();
        if (! r) return;
        if (top === null || Math.abs (r.top - top) > size * 0.5) rows.push ({ top: r.top, after: k > 0 ? word[k - 1].c : null });
        top = r.top;
      });
      const text = letters.map (ch => ch.c).join ('');
      if (rows.length > 1) {
        // A word may only go on to the next row after a soft hyphen (shown as a hyphen there).
        if (rows.slice (1).every (row => row.after === '\u00AD')) hyphenated.push (text); else broken.push (text);
      }
    };
    for (const ch of chars) { if (/\s/.test (ch.c)) { finish (); word = []; } else word.push (ch); }
    finish ();
  }

  // Controls: what takes its own room beside or below the lyric column.
  const controls = [];
  const add = (what, el) => { if (shown (el)) rectsOf (el).forEach (r => controls.push ({ what, r })); };
  document.querySelectorAll ('#transport button').forEach (b => add ('transport ' + b.id, b));
  add ('family tab', document.getElementById ('familyTab'));
  if (document.body.classList.contains ('panelOpen')) add ('family panel', document.getElementById ('familyPanel'));
  add ('countdown', document.getElementById ('countdown'));
  add ('size control', document.getElementById ('sizeControl'));
  document.querySelectorAll ('.chordLabel').forEach (l => { if (l.textContent) add ('chord ' + l.textContent, l); });
  const covered = [];
  let visibleGlyphs = 0;
  for (const span of document.querySelectorAll ('#lyricText .line span'))
    for (const r of rectsOf (span)) {
      const c = clip (r);
      if (c.right <= c.left || c.bottom <= c.top) continue;
      ++visibleGlyphs;
      for (const k of controls)
        if (overlap (c, k.r)) covered.push (`"${span.textContent}" under ${k.what}`);
    }

  // Rows of one wrapped line against the step from one line to the next.
  let rowStep = null, lineStep = null;
  for (let l = 0; l + 1 < lines.length && rowStep === null; ++l) {
    const tops = [...new Set (rectsOf (lines[l]).length ? [...lines[l].querySelectorAll ('span')].flatMap (s => rectsOf (s).map (r => Math.round (r.top))) : [])].sort ((a, b) => a - b);
    const rows = tops.filter ((t, i) => i === 0 || t - tops[i - 1] > size * 0.5);
    if (rows.length < 2) continue;
    rowStep = rows[1] - rows[0];
    const nextTop = Math.min (...[...lines[l + 1].querySelectorAll ('span')].flatMap (s => rectsOf (s).map (r => r.top)));
    lineStep = nextTop - rows[rows.length - 1];
  }
  return { size, broken, hyphenated, covered, visibleGlyphs, controls: controls.length, rowStep, lineStep, lines: lines.length };
}

// The chord labels through the row's slide: each inside the row's own place, in the window, clear of the panel.
function chordsThroughSlide () {
  const row = document.getElementById ('chordRow'), footer = row.parentElement.getBoundingClientRect ();
  const box = { left: footer.left + row.offsetLeft, right: footer.left + row.offsetLeft + row.offsetWidth };
  const panel = document.body.classList.contains ('panelOpen') ? document.getElementById ('familyPanel').getBoundingClientRect () : null;
  const slide = window.slides.pop ();
  if (! slide) return { slid: false, cut: [] };
  const cut = [];
  for (const t of [0, 40, 150, 400, 900, 1499]) {
    slide.currentTime = t;
    for (const label of row.querySelectorAll ('.chordLabel')) {
      if (! label.textContent) continue;
      const r = label.getBoundingClientRect ();
      if (r.left < box.left - 0.5 || r.right > box.right + 0.5 || r.right > innerWidth || (panel && r.right > panel.left))
        cut.push (`${label.textContent} at ${t} ms: ${Math.round (r.left)}..${Math.round (r.right)} in ${Math.round (box.left)}..${Math.round (box.right)}`);
    }
  }
  slide.finish ();
  return { slid: true, cut };
}

// Holds each slide of the chord row from its start, so that a slow machine cannot let it end unseen.
function holdSlides () {
  window.slides = [];
  const animate = Element.prototype.animate;
  Element.prototype.animate = function (...args) {
    const animation = animate.apply (this, args);
    if (this.id === 'chordRow') { animation.pause (); window.slides.push (animation); }
    return animation;
  };
}

async function settle (page) {
  // A line's glide, transitions and slides to their end, then a real frame or two for the resize observer.
  await advance (page, 1300);
  await page.evaluate (() => document.getAnimations ().forEach (a => a.finish ()));
  await new Promise (r => setTimeout (r, 120));
}

const sizes = [[390, 844], [360, 640], [1024, 768]];
for (const [width, height] of sizes) {
  test (`lyrics at ${width} x ${height}: whole words, clear of every control, lines apart, chord labels whole`, async () => {
    const page = await servedPage (browser, host.origin, doc, { position: 3, playing: true }, { width, height, isMobile: width < 600 });
    await page.evaluate (holdSlides);
    const check = async (what, { panel = false } = {}) => {
      // The resize observer fits the font after a frame: on a slow machine that may take a while.
      const good = m => m.broken.length === 0 && m.covered.length === 0 && (panel || m.hyphenated.length === 0);
      let m;
      await eventually (async () => good (m = await page.evaluate (measure)), what + ' settled', 3000).catch (() => {});
      assert.ok (m.visibleGlyphs > 10, `${what}: ${m.visibleGlyphs} lyric rects in view`);
      assert.deepEqual (m.broken, [], `${what}: words broken without a hyphen`);
      if (! panel) assert.deepEqual (m.hyphenated, [], `${what}: hyphenated at ${m.size} px`);
      else if (m.hyphenated.length) assert.equal (m.size, 24, `${what}: hyphens only with the font at its floor`);
      assert.deepEqual (m.covered, [], what);
      assert.ok (m.rowStep !== null, `${what}: a wrapped line`);
      assert.ok (m.lineStep - m.rowStep >= 0.4 * m.size, `${what}: line step ${m.lineStep} against row step ${m.rowStep} at ${m.size} px`);
      return m;
    };
    const name = `layout-${width}x${height}`;

    // View-only before the first line: the countdown shows.
    await settle (page);
    assert.equal (await page.evaluate (() => document.getElementById ('countdown').textContent), '9 sec');
    await page.screenshot ({ path: screenshotPath (name + '-countdown') });
    await check ('view-only, countdown');

    // Mid-song; the jump changed the chord, so the row slides in.
    await page.show ({ position: 30.2 });
    let chords = await page.evaluate (chordsThroughSlide);
    assert.ok (chords.slid);
    assert.deepEqual (chords.cut, []);
    await settle (page);
    await page.screenshot ({ path: screenshotPath (name + '-view') });
    const viewOnly = await check ('view-only');

    // Control mode: the transport column and the family tab take their room.
    await page.show ({ control: true, position: 33.9 });
    chords = await page.evaluate (chordsThroughSlide);
    assert.ok (chords.slid);
    assert.deepEqual (chords.cut, []);
    await settle (page);
    await page.screenshot ({ path: screenshotPath (name + '-control') });
    const control = await check ('control mode');
    assert.ok (control.controls >= viewOnly.controls + 6);
    await page.show ({ position: 3 });
    await settle (page);
    await check ('control mode, countdown');
    await page.show ({ position: 33.9 });

    // The family panel open: the column narrows beside it.
    await page.click ('#familyTab');
    await settle (page);
    await page.show ({ position: 37.9 });
    chords = await page.evaluate (chordsThroughSlide);
    assert.ok (chords.slid);
    assert.deepEqual (chords.cut, []);
    await settle (page);
    await page.screenshot ({ path: screenshotPath (name + '-panel') });
    await check ('family panel', { panel: true });
    assert.deepEqual (page.errors, []);
    await page.context ().close ();
  });
}
