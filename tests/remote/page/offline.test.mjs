// The offline card: two failed polls bring it, the page then tries about once
// a second, and the first poll that succeeds takes it away again.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { Host, launchBrowser, openPage, advance } from './support.mjs';

let browser;
before (async () => { browser = await launchBrowser (); });
after (async () => { await browser?.close (); });

const card = page => page.evaluate (() => ! document.getElementById ('offline').hidden);
const title = page => page.evaluate (() => document.getElementById ('title').textContent);

async function livePage (host) {
  const page = await openPage (browser, { clock: true });
  page.statePolls = 0;
  page.on ('request', r => { if (new URL (r.url ()).pathname === '/api/state') page.statePolls++; });
  await page.goto (host.origin + '/');
  await advance (page, 0);
  await advance (page, 100);
  assert.equal (await title (page), 'Scripted Song');
  assert.equal (await card (page), false);
  return page;
}

test ('program stopped: the card after two failed polls, one try a second, gone at the first poll after the restart', async () => {
  const host = await new Host ().start ();
  const page = await livePage (host);
  await host.stop ();
  await advance (page, 100);
  assert.equal (await card (page), false, 'one failed poll');
  await advance (page, 100);
  assert.equal (await card (page), true, 'two failed polls');
  const card1 = await page.evaluate (() => [document.querySelector ('#offline h1').textContent,
                                            document.querySelector ('#offline p').innerText]);
  assert.deepEqual (card1, ['Tavro is not running', 'Start Tavro on the computer.\nThis page reconnects by itself.']);

  const before = page.statePolls;
  for (let i = 0; i < 50; ++i) await advance (page, 100);
  const tries = page.statePolls - before;
  assert.ok (tries >= 4 && tries <= 6, `${tries} tries in 5 s`);
  assert.equal (await title (page), 'Scripted Song', 'the display keeps its contents');

  await host.start (host.port);
  const sinceRestart = page.statePolls;
  for (let i = 0; i < 12 && await card (page); ++i) await advance (page, 100);
  assert.equal (await card (page), false);
  assert.equal (page.statePolls - sinceRestart, 1, 'the first poll after the restart');
  assert.deepEqual (page.errors, []);
  await page.context ().close ();
  await host.stop ();
});

test ('a state request that never answers fails after its time limit and brings the card too', async () => {
  const host = await new Host ().start ();
  const page = await livePage (host);
  await page.route (/\/api\/state/, () => {});       // taken, never answered
  const start = await page.evaluate (() => performance.now ());
  let shownAt = null;
  for (let i = 0; i < 80 && shownAt === null; ++i) {
    await page.clock.runFor (100);
    await new Promise (r => setTimeout (r, 5));
    if (await card (page)) shownAt = await page.evaluate (() => performance.now ());
  }
  assert.notEqual (shownAt, null, 'the card within 8 s');
  // Two polls, each given up after 2.5 s.
  assert.ok (shownAt - start >= 5000 && shownAt - start <= 5400, `shown after ${shownAt - start} ms`);
  await page.unroute (/\/api\/state/);
  for (let i = 0; i < 12 && await card (page); ++i) await advance (page, 100);
  assert.equal (await card (page), false);
  await page.context ().close ();
  await host.stop ();
});

// [what, how the state request fails]
const faults = [
  ['a reply that is not a success', r => r.fulfill ({ status: 500, body: 'no' })],
  ['an unreadable reply', r => r.fulfill ({ contentType: 'application/json', body: '{"rev":' })],
  ['a network failure', r => r.abort ('connectionreset')],
];
for (const [what, fault] of faults) {
  test (`${what} counts as a failed poll`, async () => {
    const host = await new Host ().start ();
    const page = await livePage (host);
    await page.route (/\/api\/state/, fault);
    await advance (page, 100);
    assert.equal (await card (page), false);
    await advance (page, 100);
    assert.equal (await card (page), true);
    await page.context ().close ();
    await host.stop ();
  });
}

test ('a song document that fails leaves the display as it was, and a later poll fetches it', async () => {
  const host = await new Host ().start ();
  const page = await livePage (host);
  await page.route (/\/api\/song/, r => r.fulfill ({ status: 500, body: '' }));
  await host.send ('title Renamed');
  for (let i = 0; i < 3; ++i) await advance (page, 100);
  assert.equal (await title (page), 'Scripted Song');
  assert.equal (await card (page), false);
  await page.unroute (/\/api\/song/);
  await advance (page, 100);
  assert.equal (await title (page), 'Renamed');
  await page.context ().close ();
  await host.stop ();
});
