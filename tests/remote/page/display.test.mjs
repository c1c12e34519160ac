// The song display from static documents: the pure functions as tables, the
// views' edge cases as DOM cases under the fake clock, and the frame loop.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { Host, launchBrowser, openPage, advance, servedPage, lyricSongScript, lyricSyllables, lyricChords, sungNotInView } from './support.mjs';

let host, browser;
before (async () => { host = await new Host ().start (); browser = await launchBrowser (); });
after (async () => { await browser?.close (); await host?.stop (); });

let nextRev = 10;
function song (fields = {}) {
  const rev = nextRev++;
  return { rev, songRev: rev, song: 'Test Song', duration: 60, ppq: 480, tempo: [[0, 0, 120]], sigs: [[0, 4, 4]],
           sections: [], lyrics: [], chords: [], ...fields };
}

function syllable (time, line, text, flags = {}) {
  return { time, line, startsNewWord: true, endsWord: true, startsNewLine: false, endsLine: false, text, ...flags };
}

const staticPage = (doc, state, options) => servedPage (browser, host.origin, doc, state, options);

test ('computeBeat, time formats, bar widths, time to the end and the sung-text test', async () => {
  const page = await openPage (browser);
  await page.goto (host.origin + '/');
  const beat = (doc, time) => page.evaluate (([d, t]) => Array.from (window.tavro.computeBeat (d, t)), [doc, time]);
  const near = (actual, expected) => expected.forEach ((v, i) => assert.ok (Math.abs (actual[i] - v) < 1e-9, `${actual} vs ${expected}`));

  // [doc, time, [beat index, phase, intensity, signature index]]
  const cases = [
    [{ ppq: 480, tempo: [[0, 0, 120]], sigs: [[0, 4, 4]] }, 0, [0, 0, 1, 0]],
    [{ ppq: 480, tempo: [[0, 0, 120]], sigs: [[0, 4, 4]] }, 0.75, [1, 0.5, 1 - 0.65 * Math.pow (0.5, 0.7), 0]],
    [{ ppq: 480, tempo: [[0, 0, 120]], sigs: [[0, 4, 4]] }, 2.0, [0, 0, 1, 0]],
    // No tempo points: 120 BPM. No ppq: 480.
    [{ sigs: [[0, 3, 4]] }, 1.5, [0, 0, 1, 0]],
    // The second tempo point from its own seconds on: 60 BPM from 2 s (tick 1920).
    [{ ppq: 480, tempo: [[0, 0, 120], [1920, 2, 60]], sigs: [[0, 4, 4]] }, 3.0, [1, 0, 1, 0]],
    // Eighth notes: a 6/8 beat is 240 ticks, and the second signature starts at tick 1920.
    [{ ppq: 480, tempo: [[0, 0, 120]], sigs: [[0, 4, 4], [1920, 6, 8]] }, 2.25, [1, 0, 1, 1]],
    // A signature after the time: the first counts, and negative beats light nothing.
    [{ ppq: 480, tempo: [[0, 0, 120]], sigs: [[960, 4, 4]] }, 0.25, [-1, 0, 0, 0]],
    [{ ppq: 96, tempo: [[0, 0, 90]], sigs: [[0, 5, 4]] }, 4 * 60 / 90 + 0.001, [4, 0.0015, 1 - 0.65 * Math.pow (0.0015, 0.7), 0]],
  ];
  for (const [doc, time, expected] of cases)
    near (await beat (doc, time), expected);
  assert.deepEqual (await beat ({ sigs: [] }, 1), [-1, 0, 0, 0]);

  const formats = await page.evaluate (() => [0, 59.99, 75 * 60 + 3, -4, NaN].map (window.tavro.formatShort)
    .concat ([0, 65, 3599, 3600, 3725, -1].map (window.tavro.formatLong)));
  assert.deepEqual (formats, ['00:00', '00:59', '75:03', '00:00', '00:00', '0:00', '1:05', '59:59', '1:00:00', '1:02:05', '0:00']);

  const bars = await page.evaluate (() => [0, 2, 4, 9, -1].map (window.tavro.chordBarWidth));
  assert.deepEqual (bars, [10, 55, 100, 100, 10]);
  const remaining = await page.evaluate (() => [[{ time: 2, end: 6 }, 3], [{ time: 2, end: 6 }, 0], [{ time: 2, end: 6 }, 9], [{ time: 2, end: 2 }, 2]]
    .map (([c, p]) => window.tavro.chordRemaining (c, p)));
  assert.deepEqual (remaining, [0.75, 1, 0, 0]);

  const ends = await page.evaluate (() => window.tavro.timeToEnd ([{ seconds: 200 }, { seconds: -1 }, { seconds: 100 }]));
  assert.deepEqual (ends, [{ seconds: 300, approx: true }, { seconds: 100, approx: true }, { seconds: 100, approx: false }]);

  const sung = await page.evaluate (() => ['la', '--', '...', '/', 'Ä', 'я', '3', ' - ', '', '愛'].map (window.tavro.isSung));
  assert.deepEqual (sung, [true, false, false, false, true, true, true, false, false, true]);
  assert.deepEqual (page.errors, []);
  await page.context ().close ();
});

test ('lyrics: no red before the first syllable, a glide of 1.2 s to the next line, rebuilt after a jump back', async () => {
  const lyrics = [];
  for (let line = 0; line < 12; ++line) {
    lyrics.push (syllable (10 + line * 2, line, 'la', { startsNewLine: true, endsWord: false }));
    lyrics.push (syllable (10.5 + line * 2, line, 'lo', { startsNewWord: false, endsLine: true }));
  }
  const page = await staticPage (song ({ lyrics }));
  const view = () => page.evaluate (() => {
    const v = document.getElementById ('lyrics'), lines = [...v.querySelectorAll ('.line')];
    return { red: v.querySelectorAll ('.past, .current').length, lines: lines.length, scrollTop: v.scrollTop,
             height: v.clientHeight, tops: lines.map (l => l.offsetTop), text: lines[0].textContent,
             marked: !! v.querySelector ('.line') && v.querySelector ('.line')._mark === 1 };
  });
  let v = await view ();
  assert.equal (v.red, 0);
  assert.equal (v.lines, 12);
  assert.equal (v.text, 'lalo');
  const place = (top) => Math.max (0, top - 0.3 * v.height);
  assert.equal (v.scrollTop, Math.round (place (v.tops[0])));

  // A seek into line 5 places it at once; when its last syllable turns red the view glides to line 6 in 1200 ms.
  await page.show ({ position: 20.1 });
  v = await view ();
  const start = v.scrollTop;
  assert.equal (start, Math.round (place (v.tops[5])));
  await page.show ({ position: 20.6 });
  const target = place (v.tops[6]);
  await advance (page, 600);
  v = await view ();
  assert.ok (v.scrollTop > start + 1 && v.scrollTop < target - 1, `half way: ${v.scrollTop} from ${start} to ${target}`);
  await advance (page, 700);
  v = await view ();
  assert.ok (Math.abs (v.scrollTop - target) <= 1, `${v.scrollTop} vs ${target}`);
  assert.equal (v.red, 12);

  // A jitter of 1 s back keeps the elements; 10 s back builds them anew and places the first line again.
  await page.evaluate (() => { document.querySelector ('#lyrics .line')._mark = 1; });
  await page.show ({ position: 19.6 });
  v = await view ();
  assert.ok (v.marked);
  assert.equal (v.red, 10);
  await page.show ({ position: 9.6 });
  v = await view ();
  assert.ok (! v.marked);
  assert.equal (v.red, 0);
  assert.equal (v.scrollTop, Math.round (place (v.tops[0])));
  assert.deepEqual (page.errors, []);
  await page.context ().close ();
});

test ('a phone that joins 35 to 40 s into a lyric song has the sung syllable in view after its first poll', async (t) => {
  const live = await new Host ().start ();
  t.after (() => live.stop ());
  await live.send (...lyricSongScript ());
  // Mid-line, just after a line ended (the next one is due), and in the last line.
  for (const [position, size] of [[35.2, [390, 844]], [37.4, [390, 844]], [39.9, [390, 844]], [37.4, [360, 640]], [38.2, [1024, 768]]]) {
    await live.send (`position ${position}`, 'play 1');
    const page = await openPage (browser, { clock: true, width: size[0], height: size[1], isMobile: size[0] < 600 });
    await page.goto (live.origin + '/');
    await page.evaluate (() => window.tavro.settled ());
    assert.equal (await page.evaluate (() => document.getElementById ('title').textContent), 'Late Joiner');
    assert.equal (await sungNotInView (page), null, `opened at ${position} s, ${size.join (' x ')}`);
    assert.deepEqual (page.errors, []);
    await page.context ().close ();
  }
});

test ('a jump back or forward against the beat clock puts the sung syllable in view at the next poll', async (t) => {
  const live = await new Host ().start ();
  t.after (() => live.stop ());
  await live.send (...lyricSongScript (), 'position 38', 'play 1');
  const page = await openPage (browser, { clock: true });
  await page.goto (live.origin + '/');
  await page.evaluate (() => window.tavro.settled ());
  assert.equal (await sungNotInView (page), null);
  const sungLine = () => page.evaluate (() => [...document.querySelectorAll ('#lyrics .line')].indexOf (document.querySelector ('#lyrics .current').parentElement));
  // [position, line of the sung syllable]
  for (const [position, line] of [[11.2, 3], [12.6, 3], [33.1, 10], [17.3, 5], [38.6, 12]]) {
    await live.send (`position ${position}`);
    await advance (page, 100);
    assert.equal (await sungLine (), line, `at ${position} s`);
    assert.equal (await sungNotInView (page), null, `at ${position} s`);
  }
  assert.deepEqual (page.errors, []);
  await page.context ().close ();
});

test ('after the offline card the sung syllable is in view at the first poll that succeeds', async () => {
  const doc = song ({ lyrics: lyricSyllables (), chords: lyricChords, duration: 45 });
  const page = await staticPage (doc, { position: 8, playing: true });
  for (let i = 0; i < 3; ++i) await page.show ({});
  assert.equal (await sungNotInView (page), null);
  const fail = r => r.abort ('connectionreset');
  await page.route (/\/api\/state/, fail);
  await page.show ({});
  await page.show ({});
  assert.equal (await page.evaluate (() => ! document.getElementById ('offline').hidden), true);
  // The song plays on for 29 s while the phone is away; the beat clock runs on with it.
  const away = await page.evaluate (() => performance.now ());
  for (let i = 0; i < 29; ++i) await advance (page, 1000);
  const back = await page.evaluate (() => performance.now ());
  page.served.state.position = 8 + (back - away) / 1000 + 0.1;
  await page.unroute (/\/api\/state/, fail);
  for (let i = 0; i < 12 && await page.evaluate (() => ! document.getElementById ('offline').hidden); ++i) await advance (page, 100);
  assert.equal (await page.evaluate (() => document.getElementById ('offline').hidden), true);
  assert.equal (await sungNotInView (page), null, `back at ${page.served.state.position} s`);
  assert.deepEqual (page.errors, []);
  await page.context ().close ();
});

test ('lyrics: one line value far apart in time is one line element, blanks only between words', async () => {
  const page = await staticPage (song ({ lyrics: [
    syllable (1, 0, 'Hel', { endsWord: false }), syllable (1.2, 0, 'lo', { startsNewWord: false }),
    syllable (3, 1, 'two'), syllable (30, 0, 'again') ] }));
  const lines = await page.evaluate (() => [...document.querySelectorAll ('#lyrics .line')].map (l => l.textContent));
  assert.deepEqual (lines, ['Hello again', 'two']);
  await page.show ({ position: 3.5 });
  const classes = await page.evaluate (() => [...document.querySelectorAll ('#lyrics span')].map (s => s.className));
  assert.deepEqual (classes, ['past', 'past', 'future', 'current']);
  await page.context ().close ();
});

test ('chords: the first shown in red with a full bar before it starts, bar widths by length', async () => {
  const chords = [{ time: 4, end: 6, label: 'C' }, { time: 6, end: 12, label: 'G' }, { time: 12, end: 12, label: 'Am' },
                  { time: 12, end: 13, label: 'F' }];
  const page = await staticPage (song ({ chords }));
  const row = () => page.evaluate (() => [...document.querySelectorAll ('.slot')].map (s => {
    const label = s.querySelector ('.chordLabel'), bar = s.querySelector ('.chordBar'), fill = s.querySelector ('.chordFill');
    return { label: label.textContent, colour: getComputedStyle (label).color, bar: bar.hidden ? null : bar.style.width,
             fill: fill.hidden ? null : fill.style.width };
  }));
  let r = await row ();
  assert.deepEqual (r.map (s => s.label), ['C', 'G', 'Am', 'F', '']);
  assert.equal (r[0].colour, 'rgb(255, 74, 74)');
  assert.equal (r[1].colour, 'rgb(255, 255, 255)');
  assert.deepEqual (r.map (s => s.bar), ['55%', '100%', '10%', '32.5%', null]);
  assert.equal (parseFloat (r[0].fill), 100);

  await page.show ({ position: 7.5 });
  r = await row ();
  assert.deepEqual (r.map (s => s.label), ['G', 'Am', 'F', '', '']);
  assert.equal (parseFloat (r[0].fill), 75);

  // No chords: empty labels, no bars.
  await page.show ({ position: 0 }, song ({ chords: [] }));
  r = await row ();
  assert.deepEqual (r.map (s => s.label), ['', '', '', '', '']);
  assert.deepEqual (r.map (s => s.bar), [null, null, null, null, null]);
  await page.context ().close ();
});

for (const [width, sizes] of [[390, { 4: 13, 7: 11, 13: 9 }], [1024, { 4: 18, 7: 15, 13: 12 }]]) {
  test (`beat indicator at ${width} px: LED count and size per signature, first orange, none without signatures`, async () => {
    const page = await staticPage (song ({ sigs: [[0, 4, 4]] }), { playing: false }, { width });
    const leds = () => page.evaluate (() => {
      const box = document.getElementById ('beat'), all = [...document.querySelectorAll ('#leds .led')];
      return { shown: ! box.hidden, text: document.getElementById ('sig').textContent, count: all.length,
               size: all.length ? all[0].getBoundingClientRect ().width : 0,
               first: all.length ? all[0].style.backgroundColor : '', second: all.length > 1 ? all[1].style.backgroundColor : '' };
    });
    for (const [numerator, denominator] of [[4, 4], [7, 8], [13, 8]]) {
      await page.show ({}, song ({ sigs: [[0, numerator, denominator]] }));
      await advance (page, 20);
      const l = await leds ();
      assert.ok (l.shown);
      assert.equal (l.text, `${numerator}/${denominator}`);
      assert.equal (l.count, Math.min (12, numerator));
      assert.equal (l.size, sizes[numerator]);
      assert.match (l.first, /^rgba\(255, 176, 32/);
      assert.match (l.second, /^rgba\(24, 118, 255/);
    }
    await page.show ({}, song ({ sigs: [] }));
    await advance (page, 20);
    assert.equal ((await leds ()).shown, false);
    await page.context ().close ();
  });
}

test ('beat indicator: the current LED lit while playing, all dark when stopped', async () => {
  const page = await staticPage (song (), { playing: true, position: 0.5 });
  await advance (page, 20);
  const lights = () => page.evaluate (() => [...document.querySelectorAll ('#leds .led')].map (l => l.style.backgroundColor));
  let l = await lights ();
  assert.match (l[1], /rgba\(24, 118, 255, 0\.(9|[5-8])/);      // beat 2, early in its phase
  assert.match (l[0], /0\.06\)$/);
  // The frame loop carries the position on: 0.5 s later it is beat 3. The
  // served position stays 0.5, so polls are held meanwhile.
  page.hold ();
  await page.clock.runFor (500);
  l = await lights ();
  assert.match (l[2], /rgba\(24, 118, 255, 0\.(9|[5-8])/);
  assert.match (l[1], /0\.06\)$/);
  page.served.state.playing = false;
  page.release ();
  await page.show ({ playing: false });
  await advance (page, 20);
  l = await lights ();
  assert.ok (l.every (c => c.endsWith ('0.06)')), String (l));
  await page.context ().close ();
});

test ('beat frame loop: allocates nothing and writes a LED only when its quantised light changes', async () => {
  const page = await staticPage (song ({ sigs: [[0, 4, 4]] }), { playing: true });
  const cdp = await page.context ().newCDPSession (page);
  // Warm up, so the loop runs optimised as it does after the first seconds.
  await page.evaluate (() => { let t = 0; for (let i = 0; i < 50000; ++i) window.tavro.beatFrame (t += 4); });
  // On a loaded machine the optimising compiler may not have finished yet, and
  // unoptimised code boxes numbers; a loop that really allocates does so in
  // every round, so the best of a few rounds tells.
  const measure = async () => {
    await cdp.send ('HeapProfiler.enable');
    await cdp.send ('HeapProfiler.collectGarbage');
    await cdp.send ('HeapProfiler.startSampling', { samplingInterval: 32, includeObjectsCollectedByMajorGC: true,
                                                    includeObjectsCollectedByMinorGC: true });
    const writes = await page.evaluate (() => {
      const observer = new MutationObserver (() => {});
      observer.observe (document.getElementById ('leds'), { attributes: true, subtree: true });
      window.tavro.beatSync (0, 0, true);
      let t = 0;
      for (let i = 0; i < 5000; ++i) window.tavro.beatFrame (t += 16);   // 80 s at 60 frames a second
      const playing = observer.takeRecords ().length;
      window.tavro.beatSync (3, t, false);
      for (let i = 0; i < 5000; ++i) window.tavro.beatFrame (t += 16);
      const stopped = observer.takeRecords ().length;
      observer.disconnect ();
      return { playing, stopped };
    });
    const { profile } = await cdp.send ('HeapProfiler.stopSampling');
    let allocated = 0;
    const walk = (node) => {
      if (['beatFrame', 'computeBeat'].includes (node.callFrame.functionName)) {
        allocated += node.selfSize;
      }
      node.children.forEach (walk);
    };
    walk (profile.head);
    return { allocated, writes };
  };
  let allocated = Infinity, writes = null;
  for (let round = 0; round < 5 && allocated >= 1024; ++round) {
    ({ allocated, writes } = await measure ());
  }
  // One small object a frame would be over 100 kB; a re-optimisation when the play state flips may
  // leave a few bytes.
  assert.ok (allocated < 1024, `${allocated} bytes allocated in 10000 frames`);
  // 160 beats: each lit LED changes its light at most 14 times a beat (1 down to 0.35 in steps of 0.05),
  // two style properties each; 5000 frames of 4 LEDs writing every frame would be 40000.
  assert.ok (writes.playing > 0 && writes.playing <= 160 * 15 * 2, `playing: ${writes.playing}`);
  assert.ok (writes.stopped <= 2, `stopped: ${writes.stopped}`);
  await page.context ().close ();
});

test ('countdown: 12 sec that fades in its last second, none for 5 s, dashes skipped, reset by a new songRev', async () => {
  const lyrics = [syllable (8, 0, '--'), syllable (12, 0, 'la'), syllable (17, 0, 'lo')];
  const page = await staticPage (song ({ lyrics }), { position: 0 });
  const countdown = () => page.evaluate (() => {
    const el = document.getElementById ('countdown');
    return el.hidden ? null : { text: el.textContent, opacity: Number (el.style.opacity) };
  });
  assert.deepEqual (await countdown (), { text: '12 sec', opacity: 1 });
  await page.show ({ position: 9.2 });
  assert.deepEqual (await countdown (), { text: '3 sec', opacity: 1 });
  await page.show ({ position: 11.5 });
  assert.deepEqual (await countdown (), { text: '1 sec', opacity: 0.5 });
  // Sung at 12; the next at 17 is 5 s away: no countdown.
  await page.show ({ position: 12 });
  assert.equal (await countdown (), null);
  await page.show ({ position: 12.5 });
  assert.equal (await countdown (), null);

  // The same title, a new songRev whose first sung line is 5 s away: the old countdown does not carry over.
  await page.show ({ position: 0 }, song ({ lyrics }));
  assert.equal ((await countdown ()).text, '12 sec');
  await page.show ({ position: 0 }, song ({ lyrics: [syllable (5, 0, 'la')] }));
  assert.equal (await countdown (), null);
  await page.context ().close ();
});

test ('sections: hidden without any, the next only before the first, the last bar runs to the song end', async () => {
  const sections = [{ time: 4, name: 'Verse' }, { time: 10, name: 'Chorus' }];
  const page = await staticPage (song ({ sections, duration: 30 }), { position: 1 });
  const view = () => page.evaluate (() => ({
    shown: ! document.getElementById ('sections').hidden,
    current: document.getElementById ('secCurrent').hidden ? null : document.getElementById ('secName').textContent,
    next: document.getElementById ('secNext').hidden ? null : document.getElementById ('secNext').textContent,
    fill: parseFloat (document.getElementById ('secFill').style.width),
    upper: getComputedStyle (document.getElementById ('secName')).textTransform }));
  assert.deepEqual (await view (), { shown: true, current: null, next: 'Verse', fill: 0, upper: 'uppercase' });
  await page.show ({ position: 5.5 });
  assert.deepEqual (await view (), { shown: true, current: 'Verse', next: 'Chorus', fill: 75, upper: 'uppercase' });
  await page.show ({ position: 20 });
  assert.deepEqual (await view (), { shown: true, current: 'Chorus', next: null, fill: 50, upper: 'uppercase' });
  await page.show ({ position: 0 }, song ({ sections: [] }));
  assert.equal ((await view ()).shown, false);
  await page.context ().close ();
});

test ('lyric size: 24 to 90, starting at 64', async () => {
  const page = await staticPage (song ({ lyrics: [syllable (1, 0, 'la')] }));
  const size = () => page.evaluate (() => getComputedStyle (document.getElementById ('lyricText')).fontSize);
  assert.equal (await size (), '64px');
  await page.evaluate (() => { const s = document.getElementById ('lyricSize'); s.value = '30'; s.dispatchEvent (new Event ('input')); });
  assert.equal (await size (), '30px');
  assert.equal (await page.getAttribute ('#lyricSize', 'aria-label'), 'Lettergrootte songteksten');
  await page.context ().close ();
});
