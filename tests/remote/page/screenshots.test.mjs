// Screenshots of the page as a phone shows it, into the test output folder:
// view-only with lyrics, countdown and chords; control mode; both overlays;
// the family panel on a phone and a tablet; the offline card.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { Host, launchBrowser, openPage, eventually, screenshotPath } from './support.mjs';

let browser, host;
before (async () => { browser = await launchBrowser (); host = await new Host ({ key: 'k' }).start (); });
after (async () => { await browser?.close (); await host?.stop (); });

// A song whose lyrics start at 12 s: one line every 4 s, one syllable a word.
function songScript () {
  const lines = ['When the night comes down', 'I will find my way', 'through the city lights', 'back to you again',
                 'Hold on, hold on', 'we are almost home'];
  const script = ['song', 'ppq 480', 'tempo 0 0 100', 'sig 0 4 4', 'section 0 Intro', 'section 12 Verse',
                  'section 28 Chorus', 'section 44 Outro', 'end 60'];
  lines.forEach ((line, l) => line.split (' ').forEach ((word, w, words) => {
    const flags = '1' + '1' + (w === 0 ? '1' : '0') + (w === words.length - 1 ? '1' : '0');
    script.push (`lyric ${12 + l * 4 + w * 0.6} ${l} ${flags} ${word}`);
  }));
  ['Am', 'F', 'C', 'G', 'Am', 'F', 'Csus4', 'G/B', 'Am', 'F', 'C', 'G'].forEach ((c, i) =>
    script.push (`chord ${i * 4.8} ${i * 4.8 + 4.8} ${c}`));
  return script.concat (['load', 'title Midnight Train', 'next Harbour Lights', 'where 0 0 0 1494 1',
                         'name 0 Drums', 'name 1 Bass', 'name 2 Guitars', 'name 3 Keys', 'mask 5',
                         'level 0 0.7', 'level 1 0.45', 'level 2 0.3', 'level 3 0.82', 'level 7 0.2', 'family 4 80 0']);
}

async function settle (page) {
  await new Promise (r => setTimeout (r, 1700));      // the chord row's slide, the section fade
}

test ('screenshots', async () => {
  await host.send (...songScript (), 'position 2', 'play 0');
  const view = await openPage (browser);
  await view.goto (host.origin + '/');
  await eventually (async () => await view.evaluate (() => document.getElementById ('countdown').textContent) === '10 sec', 'the countdown');
  await settle (view);
  await view.screenshot ({ path: screenshotPath ('view-only') });

  await host.send ('position 19.6', 'play 1', 'transpose -3');
  const control = await openPage (browser);
  await control.goto (host.origin + '/?key=k');
  await eventually (() => control.evaluate (() => ! document.getElementById ('transport').hidden), 'control mode');
  await eventually (async () => (await control.evaluate (() => document.getElementById ('keyTag').textContent)) === 'Key -3', 'the key tag');
  await settle (control);
  await control.screenshot ({ path: screenshotPath ('control') });

  await control.click ('#searchButton');
  await control.fill ('#searchField', 'love');
  await eventually (async () => (await control.textContent ('#searchStatus')) === '3 songs', 'hits');
  await control.screenshot ({ path: screenshotPath ('search-overlay') });
  await control.press ('#searchField', 'Escape');

  await control.click ('#setlistButton');
  await eventually (async () => (await control.locator ('#setlistRows .row').count ()) === 4, 'rows');
  await control.screenshot ({ path: screenshotPath ('setlist-overlay') });
  await control.click ('#setlistClose');

  await control.click ('#familyTab');
  await new Promise (r => setTimeout (r, 600));
  await control.screenshot ({ path: screenshotPath ('family-panel') });

  // A tablet: the clock, beat and sections move aside with the panel.
  const tablet = await openPage (browser, { width: 1024, height: 768, isMobile: false });
  await tablet.goto (host.origin + '/?key=k');
  await eventually (() => tablet.evaluate (() => ! document.getElementById ('transport').hidden), 'control mode');
  await tablet.click ('#familyTab');
  await settle (tablet);
  await tablet.screenshot ({ path: screenshotPath ('tablet-family-panel') });

  await host.stop ();
  await eventually (() => control.evaluate (() => ! document.getElementById ('offline').hidden), 'the offline card');
  await control.screenshot ({ path: screenshotPath ('offline') });
  assert.deepEqual (view.errors.concat (control.errors, tablet.errors), []);
});
