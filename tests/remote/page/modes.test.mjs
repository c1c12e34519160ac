// View-only and control mode by key, the request forms, the header lines, and
// text from the song and state that must stay text.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { Host, launchBrowser, openPage, eventually, injection } from './support.mjs';

let browser;
before (async () => { browser = await launchBrowser (); });
after (async () => { await browser?.close (); });

const special = 'a+b&c%d#e f';

// [what, host key (undefined: control off), page query, state request path, control shown]
const keys = [
  ['no key', 'k', '', '/api/state', false],
  ['an empty key', 'k', '?key=', '/api/state', false],
  ['a wrong key', 'k', '?key=nope', '/api/state?key=nope', false],
  ['the right key', 'k', '?key=k', '/api/state?key=k', true],
  ['a key holding + & % # and a blank', special, '?key=' + encodeURIComponent (special),
   '/api/state?key=' + encodeURIComponent (special), true],
  ['a plus in the address, read as a blank as the server does', 'a b', '?key=a+b', '/api/state?key=a%20b', true],
  ['a key while the program has none', undefined, '?key=k', '/api/state?key=k', false],
];

for (const [what, hostKey, query, statePath, control] of keys) {
  test (`key: ${what}`, async () => {
    const host = await new Host ({ key: hostKey }).start ();
    const page = await openPage (browser);
    const paths = [];
    page.on ('request', r => { const u = new URL (r.url ()); if (u.pathname.startsWith ('/api/')) paths.push (u.pathname + u.search); });
    await page.goto (host.origin + '/' + query);
    await eventually (() => paths.filter (p => p.startsWith ('/api/state')).length >= 3, 'three polls');
    await eventually (async () => await page.evaluate (() => document.getElementById ('title').textContent) === 'Scripted Song', 'the title');
    const states = paths.filter (p => p.startsWith ('/api/state'));
    assert.ok (states.every (p => p === statePath), states.join (' '));
    assert.ok (paths.filter (p => p.startsWith ('/api/song')).every (p => p === '/api/song'));
    const shown = await page.evaluate (() => ['transport', 'familyPanel', 'searchButton', 'setlistButton']
      .map (id => document.getElementById (id).getClientRects ().length > 0));
    assert.deepEqual (shown, [control, control, control, control]);
    assert.equal (await page.locator ('text=Search songs').isVisible (), false);
    assert.deepEqual (page.errors, []);
    await page.context ().close ();
    await host.stop ();
  });
}

test ('header: title, time, key tag, next song, remaining time, play button, progress', async () => {
  const host = await new Host ({ key: 'k' }).start ();
  await host.send ('position 8', 'transpose -3', 'where 0 0 0 412 0', 'next Second Song', 'play 1');
  const page = await openPage (browser);
  await page.goto (host.origin + '/?key=k');
  const header = () => page.evaluate (() => {
    const text = id => { const e = document.getElementById (id); return e.getClientRects ().length ? e.textContent : null; };
    return { title: text ('title'), time: text ('timeText'), key: text ('keyTag'), next: text ('nextLine'),
             remaining: text ('remainingLine'), play: document.getElementById ('playButton').getAttribute ('aria-label'),
             pauseIcon: ! document.getElementById ('pauseIcon').hasAttribute ('hidden'),
             progress: parseFloat (document.getElementById ('progressFill').style.width) };
  });
  const expectHeader = async (expected) => {
    let last;
    await eventually (async () => { last = await header (); return JSON.stringify ({ ...last, ...expected }) === JSON.stringify (last); },
                      'the header ' + JSON.stringify (expected)).catch (e => { throw new Error (e.message + ' got ' + JSON.stringify (last)); });
    return last;
  };
  // The scripted song lasts 120.7 s (its last syllable).
  const h = await expectHeader ({ title: 'Scripted Song', time: '00:08 / 02:00', key: 'Key -3', next: 'Next: Second Song',
                                  remaining: '6:52 left', play: 'Pauze', pauseIcon: true });
  assert.ok (Math.abs (h.progress - 8 / 120.7 * 100) < 0.01, String (h.progress));

  // [script, expected header parts]
  const changes = [
    [['transpose 2'], { key: 'Key +2' }],
    [['transpose 0'], { key: null }],
    [['where 0 0 0 65 1'], { remaining: '~1:05 left' }],
    [['where 0 0 0 -1 0'], { remaining: null }],
    [['where 0 0 0 3725 0'], { remaining: '1:02:05 left' }],
    [['next '], { next: null }],
    [['play 0'], { play: 'Play', pauseIcon: false }],
    [['title Renamed'], { title: 'Renamed' }],
    [['position 4503'], { time: '75:03 / 02:00', progress: 100 }],
  ];
  for (const [script, expected] of changes) {
    await host.send (...script);
    await expectHeader (expected);
  }
  assert.deepEqual (page.errors, []);
  await page.context ().close ();
  await host.stop ();
});

test ('title, lyric, chord, section, setlist, resume, next and family names holding markup show as text', async () => {
  const host = await new Host ({ key: 'k' }).start ();
  await host.send ('song', 'tempo 0 0 120', 'sig 0 4 4', `lyric 1 0 1111 ${injection}`, `chord 0 4 ${injection}`,
                   `section 0 ${injection}`, 'end 10', 'load', `title ${injection}`, `name 2 ${injection}`,
                   `next ${injection}`, `setlist ${injection}`, `row 100 ${injection} row`, 'setlists',
                   `where 0 0 0 100 0 ${injection}`, 'position 0.5');
  const page = await openPage (browser);
  await page.goto (host.origin + '/?key=k');
  const text = sel => page.evaluate (s => document.querySelector (s).textContent, sel);
  await eventually (async () => await text ('#title') === injection, 'the title as text');
  // A word too long for the column may carry the page's soft hyphens.
  assert.equal ((await text ('#lyricText .line')).replace (/\u00AD/g, ''), injection);
  assert.equal (await text ('.slot .chordLabel'), injection);
  assert.equal (await text ('#secName'), injection);
  assert.equal (await text ('#nextLine'), 'Next: ' + injection);
  assert.equal (await text ('.family:nth-child(3) .familyName'), '3 ' + injection);

  await page.click ('#setlistButton');
  await eventually (async () => await text ('#setlistName') === injection, 'the setlist name');
  assert.equal (await text ('#setlistRows .rowTitle'), injection + ' row');
  await page.click ('#setlistClose');

  await page.click ('#searchButton');
  await page.fill ('#searchField', 'img src');
  await eventually (async () => await text ('#searchStatus') === '1 song', 'one hit');
  assert.equal (await text ('#searchResults .rowTitle'), injection + ' row');
  assert.equal (await text ('#searchResults .rowInfo'), injection + '  ·  #1');
  assert.equal (await text ('#resumeButton'), 'Continue: ' + injection);

  assert.equal (await page.evaluate (() => document.querySelectorAll ('img').length), 0);
  assert.equal (await page.evaluate (() => window.__ran), undefined);
  assert.deepEqual (page.errors, []);
  await page.context ().close ();
  await host.stop ();
});
