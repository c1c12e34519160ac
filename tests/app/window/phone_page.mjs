// The phone's browser in the phone end-to-end test: opens the remote page
// with the control key, jumps to the setlist row titled TITLE and waits until
// the page shows it playing, then writes a screenshot.
//   node phone_page.mjs ORIGIN KEY TITLE SCREENSHOT

import { launchBrowser, openPage, eventually } from '../../remote/page/support.mjs';

const [origin, key, title, screenshot] = process.argv.slice (2);

const browser = await launchBrowser ();
try {
  const page = await openPage (browser);
  await page.goto (origin + '/?key=' + encodeURIComponent (key));
  await eventually (async () => await page.locator ('#transport').isVisible (), 'control mode', 20000);

  const shown = () => page.evaluate (() => ({
    title: document.getElementById ('title').textContent,
    playing: ! document.getElementById ('pauseIcon').hasAttribute ('hidden'),
  }));
  // Until the program's audio device is open a song loads but cannot start:
  // then the row is current and Play starts it.
  for (let attempt = 0; ; ++attempt) {
    await page.click ('#setlistButton');
    const rows = page.locator ('#setlistRows .row');
    await eventually (async () => await rows.count () === 2, 'the setlist rows', 20000);
    const row = rows.filter ({ hasText: title });
    const jump = row.getByRole ('button', { name: 'Jump now', exact: true });
    if (await jump.count ()) {
      await jump.click ();
    } else {
      await page.click ('#setlistClose');
      await page.click ('#playButton');
    }
    try {
      await eventually (async () => { const s = await shown (); return s.title === title && s.playing; }, title + ' playing', 3000);
      break;
    } catch (e) {
      if (attempt >= 20) throw new Error (e.message + ': ' + JSON.stringify (await shown ()));
      if (await page.locator ('#setlistOverlay').isVisible ()) await page.click ('#setlistClose');
    }
  }
  // A second of playing, so the clock and beat have moved.
  await page.waitForTimeout (1500);
  if (page.errors.length) throw page.errors[0];
  await page.screenshot ({ path: screenshot });
  const s = await shown ();
  console.log ((s.playing ? 'playing ' : 'stopped ') + s.title);
} finally {
  await browser.close ();
}
