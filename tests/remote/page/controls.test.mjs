// Control mode: each button, row and Enter gives its exact command text; the
// search, slider and hold timings under the fake clock; the setlist overlay.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { Host, launchBrowser, openPage, eventually, advance } from './support.mjs';

let browser, host;
before (async () => { browser = await launchBrowser (); host = await new Host ({ key: 'k' }).start (); });
after (async () => { await browser?.close (); await host?.stop (); });

async function controlPage (options = {}) {
  const page = await openPage (browser, options);
  page.requests = [];
  page.on ('request', r => { const u = new URL (r.url ()); if (u.pathname.startsWith ('/api/')) page.requests.push (r.method () + ' ' + u.pathname + u.search); });
  await page.goto (host.origin + '/?key=k');
  if (options.clock) { await advance (page, 0); await advance (page, 100); }
  await eventually (() => page.evaluate (() => ! document.getElementById ('transport').hidden), 'control mode');
  return page;
}

const requestsOf = (page, prefix) => page.requests.filter (r => r.startsWith (prefix));

// Runs an action and returns the callbacks the host printed for it.
async function callbacksOf (action, count = 1) {
  const from = host.callbacks ().length;
  await action ();
  await eventually (() => host.callbacks (from).length >= count, 'a callback');
  await new Promise (r => setTimeout (r, 150));
  return host.callbacks (from);
}

const text = (page, selector) => page.evaluate (s => document.querySelector (s)?.textContent ?? null, selector);
const rowButton = (page, list, row, label) => page.locator (`#${list} .row`).nth (row).getByRole ('button', { name: label, exact: true });

test ('each button, result row, setlist row and Enter sends its exact command', async () => {
  await host.send ('play 1', 'where 0 0 0 412 0');
  const page = await controlPage ();
  const openSearch = async (query) => {
    await page.click ('#searchButton');
    await page.fill ('#searchField', query);
    await eventually (async () => await text (page, '#searchStatus') === '3 songs', 'three hits');
  };
  const openSetlist = async () => {
    await page.click ('#setlistButton');
    await eventually (async () => await page.locator ('#setlistRows .row').count () === 4, 'four rows');
  };
  const playing = async (on) => {
    await host.send ('play ' + (on ? 1 : 0));
    await eventually (async () => (await page.getAttribute ('#playButton', 'aria-label')) === (on ? 'Pauze' : 'Play'), 'the play state');
  };

  // [what, the action, the command]
  const cases = [
    ['Play', () => page.click ('#playButton'), 'play'],
    ['Play while stopped', async () => { await playing (false); await page.click ('#playButton'); }, 'play'],
    ['Stop', () => page.click ('#stopButton'), 'stop'],
    ['Next', () => page.click ('#nextButton'), 'next'],
    ['Play now on the first hit', async () => { await openSearch ('love'); await rowButton (page, 'searchResults', 0, 'Play now').click (); }, 'playnow:0:2'],
    ['Play next on the second hit', async () => { await openSearch ('love'); await rowButton (page, 'searchResults', 1, 'Play next').click (); }, 'queue:1:0'],
    ['Enter while stopped', async () => { await openSearch ('love'); await page.press ('#searchField', 'Enter'); }, 'playnow:0:2'],
    ['Enter while playing', async () => { await playing (true); await openSearch ('love'); await page.press ('#searchField', 'Enter'); }, 'queue:0:2'],
    ['Jump now', async () => { await openSetlist (); await rowButton (page, 'setlistRows', 1, 'Jump now').click (); }, 'jump:0:1'],
    ['Jump next', async () => { await openSetlist (); await rowButton (page, 'setlistRows', 3, 'Jump next').click (); }, 'jumpnext:0:3'],
    ['Continue', async () => {
      await host.send ('where 0 0 1 412 0 Friday #2');
      await page.click ('#searchButton');
      await eventually (async () => await text (page, '#resumeButton') === 'Continue: Friday #2', 'the resume button');
      await page.click ('#resumeButton');
    }, 'resume'],
  ];
  for (const [what, action, command] of cases) {
    const printed = await callbacksOf (action);
    assert.deepEqual (printed, ['command: ' + command], what);
    const overlays = await page.evaluate (() => [document.getElementById ('searchOverlay').hidden, document.getElementById ('setlistOverlay').hidden]);
    assert.deepEqual (overlays, [true, true], what + ' closes the overlays');
  }
  const posts = requestsOf (page, 'POST');
  assert.deepEqual (posts.slice (0, 2), ['POST /api/control?cmd=play&key=k', 'POST /api/control?cmd=play&key=k']);
  assert.ok (posts.includes ('POST /api/control?cmd=jumpnext:0:3&key=k'));

  // The row without a button is the current one.
  await host.send ('where 0 0 2 412 0');
  await openSetlist ();
  const current = page.locator ('#setlistRows .row').nth (2);
  assert.equal (await current.locator ('.badge').textContent (), 'PLAYING');
  assert.equal (await current.getByRole ('button').count (), 0);
  // A click on the empty space closes it; Escape closes the search.
  await page.mouse.click (200, 830);
  assert.equal (await page.evaluate (() => document.getElementById ('setlistOverlay').hidden), true);
  await page.click ('#searchButton');
  await page.press ('#searchField', 'Escape');
  assert.equal (await page.evaluate (() => document.getElementById ('searchOverlay').hidden), true);
  assert.deepEqual (page.errors, []);
  await page.context ().close ();
});

test ('search: 150 ms after the last key, trimmed, at least 3 characters, scope, a stale reply dropped', async () => {
  const page = await controlPage ({ clock: true });
  await page.click ('#searchButton');
  await advance (page, 60);
  assert.equal (await page.evaluate (() => document.activeElement.id), 'searchField');
  assert.equal (await text (page, '#searchStatus'), 'Type at least 3 letters');
  assert.equal (await page.getAttribute ('#searchField', 'placeholder'), 'Type at least 3 letters...');

  for (const key of 'love') { await page.keyboard.type (key); await advance (page, 100); }
  assert.equal (requestsOf (page, 'GET /api/search').length, 0, 'nothing while typing');
  await advance (page, 49);
  assert.equal (requestsOf (page, 'GET /api/search').length, 0, 'nothing 149 ms after the last key');
  await advance (page, 1);
  assert.equal (requestsOf (page, 'GET /api/search').length, 1, 'one request 150 ms after the last key');
  assert.equal (requestsOf (page, 'GET /api/search')[0], 'GET /api/search?q=love&scope=all&key=k');
  await eventually (async () => await text (page, '#searchStatus') === '3 songs', 'three hits');
  assert.equal (await text (page, '#searchResults .rowInfo'), 'Friday  ·  #3');

  // [field, what is sent (null: nothing, the short status)]
  const queries = [['lo', null], ['  lo  ', null], ['é', null], ['  Lov e  ', 'Lov%20e'], ['éa b', '%C3%A9a%20b']];
  for (const [field, sent] of queries) {
    const before = requestsOf (page, 'GET /api/search').length;
    await page.fill ('#searchField', field);
    await advance (page, 200);
    const after = requestsOf (page, 'GET /api/search');
    if (sent === null) {
      assert.equal (after.length, before, field);
      assert.equal (await text (page, '#searchStatus'), 'Type at least 3 letters');
      assert.equal (await page.locator ('#searchResults .row').count (), 0);
    } else {
      assert.equal (after.length, before + 1, field);
      assert.equal (after.at (-1), `GET /api/search?q=${sent}&scope=all&key=k`);
    }
  }

  // The scope searches at once.
  await page.fill ('#searchField', 'love');
  await advance (page, 200);
  const before = requestsOf (page, 'GET /api/search').length;
  await page.click ('#scopeCurrent');
  assert.equal (requestsOf (page, 'GET /api/search').length, before + 1);
  assert.equal (requestsOf (page, 'GET /api/search').at (-1), 'GET /api/search?q=love&scope=current&key=k');
  await eventually (async () => await text (page, '#searchStatus') === '2 songs', 'the current setlist only');

  // An older reply that arrives after a newer one is dropped.
  const held = [];
  await page.route (/\/api\/search/, r => held.push (r));
  await page.fill ('#searchField', 'lovel');
  await advance (page, 200);
  await page.fill ('#searchField', 'lovely');
  await advance (page, 200);
  await eventually (() => held.length === 2, 'two searches');
  const reply = (titles) => ({ contentType: 'application/json', body: JSON.stringify ({ ok: true, results:
    titles.map ((title, row) => ({ setlist: 0, row, setlistName: 'Friday', title })) }) });
  await held[1].fulfill (reply (['Newest']));
  await eventually (async () => await text (page, '#searchStatus') === '1 song', 'the newest reply');
  await held[0].fulfill (reply (['Old one', 'Old two']));
  await new Promise (r => setTimeout (r, 200));
  assert.equal (await text (page, '#searchStatus'), '1 song');
  assert.equal (await text (page, '#searchResults .rowTitle'), 'Newest');
  assert.deepEqual (page.errors, []);
  await page.context ().close ();
});

test ('family slider: one request 50 ms after the last move, local values held for 1000 ms, the switch at once', async () => {
  const page = await controlPage ({ clock: true });
  const move = (family, value) => page.evaluate (([f, v]) => {
    const s = document.querySelectorAll ('.familyVolume')[f]; s.value = String (v); s.dispatchEvent (new Event ('input'));
  }, [family, value]);
  const slider = (family) => page.evaluate (f => [document.querySelectorAll ('.familyVolume')[f].value,
                                                 document.querySelectorAll ('.familyNumber')[f].textContent], family);
  const families = () => requestsOf (page, 'GET /api/family?');

  const from = host.callbacks ().length;
  for (const v of [100, 90, 80]) { await move (3, v); await advance (page, 20); }
  assert.deepEqual (await slider (3), ['80', '80']);
  await advance (page, 29);
  assert.equal (families ().length, 0, 'nothing before 50 ms: ' + families ());
  await advance (page, 2);
  assert.deepEqual (families (), ['GET /api/family?family=3&volume=80&enabled=1&key=k']);
  await eventually (() => host.callbacks (from).includes ('family: 3 80 1'), 'the host took it');

  // The program sends its older value back: the slider keeps the local one for a second.
  await host.send ('family 3 127 1');
  // In steps of one poll, so that a poll still running on a slow machine cannot take the place of the next.
  const pollFor = async (ms) => { for (let t = 0; t < ms; t += 100) await advance (page, 100); };
  await pollFor (900);
  assert.deepEqual (await slider (3), ['80', '80']);
  // Past the second the next poll shows the program's value; the host may take
  // the sent value a little late on a loaded machine, so a few more polls may pass.
  let shown = await slider (3);
  for (let i = 0; i < 20 && shown[0] !== '127'; ++i) { await advance (page, 100); shown = await slider (3); }
  assert.deepEqual (shown, ['127', '127']);

  // Switching sends at once with the slider's value and drops the pending slider request.
  await page.click ('#familyTab');
  assert.equal (await text (page, '#familyTab'), '›');
  assert.equal (await page.getAttribute ('#familyTab', 'aria-label'), 'Family mixer sluiten');
  await move (5, 40);
  await page.click ('.family:nth-child(6) .familySwitch');
  await advance (page, 100);
  assert.deepEqual (families ().slice (1), ['GET /api/family?family=5&volume=40&enabled=0&key=k']);
  await eventually (() => host.callbacks (from).includes ('family: 5 40 0'), 'the switch');
  assert.equal (await page.evaluate (() => document.querySelectorAll ('.familyVolume')[5].disabled), true);

  // Names, source tags and meters follow the state.
  await host.send ('name 4 Pads', 'mask 16', 'level 4 0.4');
  const family4 = () => page.evaluate (() => { const f = document.querySelectorAll ('.family')[4];
    return [f.querySelector ('.familyName').textContent, f.querySelector ('.sourceTag').textContent, f.querySelector ('.meterCover').style.width].join (' '); });
  // The host's ticker pushes levels and the stem mask every 50 ms.
  await eventually (async () => { await advance (page, 100); return await family4 () === '5 Pads AUDIO 60%'; }, 'name, tag and meter');
  const labels = await page.evaluate (() => [...document.querySelectorAll ('.family')].map (f =>
    [f.querySelector ('.familyName').textContent, f.querySelector ('.sourceTag').textContent,
     f.querySelector ('.familySwitch').getAttribute ('aria-label'), f.querySelector ('.familyVolume').getAttribute ('aria-label')]));
  assert.deepEqual (labels[2], ['3 Guitars', 'MIDI', '3 Guitars inschakelen', '3 Guitars volume']);
  assert.deepEqual (labels[7], ['8 Click', 'CLICK', '8 Click inschakelen', '8 Click volume']);
  await host.send ('family 5 127 1', 'name 4 ', 'mask 0', 'level 4 0');
  await page.context ().close ();
});

test ('setlist overlay: times to the end, approximate past an unmeasured row; no setlist; a failed load', async () => {
  await host.send ('setlist Short', 'row 200 First', 'row -1 Unmeasured', 'row 100 Last', 'setlists', 'where 0 0 -1 300 1');
  const page = await controlPage ();
  await page.click ('#setlistButton');
  await eventually (async () => await page.locator ('#setlistRows .row').count () === 3, 'three rows');
  const infos = await page.locator ('#setlistRows .rowInfo').allTextContents ();
  assert.deepEqual (infos, ['#1  ·  3:20  ·  ~5:00', '#2  ·  ~1:40', '#3  ·  1:40  ·  1:40']);
  assert.equal (await text (page, '#setlistName'), 'Short');
  assert.equal (await text (page, '#setlistInfo'), '~5:00 left');
  await page.click ('#setlistClose');

  await host.send ('setlists');
  await page.click ('#setlistButton');
  await eventually (async () => await text (page, '#setlistRows') === 'No setlist', 'no setlist');
  await page.click ('#setlistClose');

  await page.route (/\/api\/setlist/, r => r.abort ('connectionrefused'));
  await page.click ('#setlistButton');
  await eventually (async () => await text (page, '#setlistRows') === 'Could not load the setlist', 'the failure');
  assert.equal (requestsOf (page, 'GET /api/setlist')[0], 'GET /api/setlist?key=k');
  await page.context ().close ();

  await host.send ('setlist Friday', 'row 32 Scripted Song', 'row 200 Next Song', 'row -1 Love You', 'row -1 You Love Me',
                   'setlist Encores', 'row 180 Lovely Day', 'setlists', 'where 0 0 0 412 0');
});
