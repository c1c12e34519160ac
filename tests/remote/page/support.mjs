// Shared pieces of the remote page's browser tests: the fixture host on a free
// loopback port, driven through its standard input, and Debian's chromium
// through playwright-core.

import { spawn, execFileSync } from 'node:child_process';
import { createRequire } from 'node:module';
import { mkdirSync } from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

const modules = process.env.TAVRO_NODE_MODULES;
if (! modules)
  throw new Error ('TAVRO_NODE_MODULES names the folder that npm ci filled');
const require = createRequire (path.join (modules, 'noop.js'));
export const { chromium } = require ('playwright-core');

export const hostBinary = process.env.TAVRO_REMOTE_HOST;
export const outputFolder = process.env.TAVRO_PAGE_OUTPUT || '.';

export async function freePort () {
  return new Promise ((resolve, reject) => {
    const server = net.createServer ();
    server.once ('error', reject);
    server.listen (0, '127.0.0.1', () => {
      const { port } = server.address ();
      server.close (() => resolve (port));
    });
  });
}

// Waits until check() gives a truthy value, on real time; fails after limitMs.
export async function eventually (check, what, limitMs = 5000) {
  const until = Date.now () + limitMs;
  let last;
  for (;;) {
    try { last = await check (); if (last) return last; } catch (e) { last = e; }
    if (Date.now () > until)
      throw new Error ('timed out waiting for ' + what + (last instanceof Error ? ': ' + last.message : ''));
    await sleep (20);
  }
}

/** The fixture host: a live web server whose state a test scripts line by line. */
export class Host {
  constructor (options = {}) {
    this.options = options;
    this.lines = [];
    this.port = 0;
  }

  async start (port) {
    this.port = port || this.port || await freePort ();
    const args = ['--port', String (this.port)];
    if (this.options.key !== undefined) args.push ('--key', this.options.key);
    if (this.options.lyrics !== undefined) args.push ('--lyrics', String (this.options.lyrics));
    this.process = spawn (hostBinary, args, { stdio: ['pipe', 'pipe', 'inherit'] });
    this.exited = new Promise (resolve => this.process.once ('exit', resolve));
    let partial = '';
    this.process.stdout.on ('data', chunk => {
      partial += chunk.toString ('utf8');
      let end;
      while ((end = partial.indexOf ('\n')) >= 0) {
        this.lines.push (partial.slice (0, end));
        partial = partial.slice (end + 1);
      }
    });
    await eventually (() => this.lines.includes ('listening ' + this.port), 'the host to listen');
    return this;
  }

  get origin () { return 'http://127.0.0.1:' + this.port; }

  /** Sends script lines and waits until each was taken. */
  async send (...script) {
    const before = this.lines.filter (l => l.startsWith ('ok ') || l.startsWith ('error ')).length;
    this.process.stdin.write (script.join ('\n') + '\n');
    await eventually (() => this.lines.filter (l => l.startsWith ('ok ') || l.startsWith ('error ')).length >= before + script.length,
                      'the host to take ' + script[0]);
    const errors = this.lines.filter (l => l.startsWith ('error '));
    if (errors.length) throw new Error (errors.join ('; '));
  }

  /** The callbacks printed so far ("command: ..." and "family: ..."), from index on. */
  callbacks (from = 0) {
    return this.lines.filter (l => l.startsWith ('command: ') || l.startsWith ('family: ')).slice (from);
  }

  async stop () {
    if (! this.process || this.process.exitCode !== null) return;
    this.process.kill ('SIGKILL');
    await this.exited;
  }
}

/** Debian's chromium from PATH: headless, with nothing of its own reaching out. */
export async function launchBrowser () {
  const executablePath = execFileSync ('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim ();
  return chromium.launch ({
    executablePath,
    headless: true,
    args: ['--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run',
           '--disable-features=MediaRouter,OptimizationHints,Translate'],
  });
}

/** A phone-sized page, 390 x 844 with touch; a fake clock when asked. */
export async function openPage (browser, options = {}) {
  const context = await browser.newContext ({
    viewport: { width: options.width || 390, height: options.height || 844 },
    hasTouch: true,
    isMobile: options.isMobile !== false,
    deviceScaleFactor: options.scale || 1,
    reducedMotion: options.reducedMotion,
  });
  const page = await context.newPage ();
  page.errors = [];
  page.on ('pageerror', e => page.errors.push (e));
  if (options.clock) {
    // Installed, the clock still runs with real time; paused, it moves only when a test runs it.
    const start = (options.time || new Date ('2026-12-26T21:30:00')).getTime ();
    await page.clock.install ({ time: start });
    await page.clock.pauseAt (start + 1000);
  }
  return page;
}

/** Runs the fake clock forward, then lets the poll that woke finish. */
export async function advance (page, ms) {
  await page.clock.runFor (ms);
  await page.evaluate (() => window.tavro.settled ());
}

/** A page whose state and song documents come from the test, under the fake clock. */
export async function servedPage (browser, origin, doc, state = {}, options = {}) {
  const page = await openPage (browser, { clock: true, ...options });
  const served = { doc, state: { rev: doc.rev, songRev: doc.songRev, position: 0, playing: false, transpose: 0,
                                 next: '', control: false, ...state } };
  // While held, a poll waits for release: no reply re-anchors the position the frame loop carries on.
  const held = [];
  const reply = r => r.fulfill ({ contentType: 'application/json', body: JSON.stringify (served.state) });
  await page.route (/\/api\/state/, r => { if (served.hold) held.push (r); else reply (r); });
  page.hold = () => { served.hold = true; };
  page.release = () => { served.hold = false; for (const r of held.splice (0)) reply (r); };
  await page.route (/\/api\/song/, r => r.fulfill ({ contentType: 'application/json', body: JSON.stringify (served.doc) }));
  await page.goto (origin + '/');
  await page.evaluate (() => window.tavro.settled ());
  page.served = served;
  page.show = async (changes, newDoc) => {
    if (newDoc) { served.doc = newDoc; served.state.rev = newDoc.rev; served.state.songRev = newDoc.songRev; }
    Object.assign (served.state, changes);
    await advance (page, 100);
  };
  return page;
}

export function screenshotPath (name) {
  mkdirSync (outputFolder, { recursive: true });
  return path.join (outputFolder, name + '.png');
}

export const injection = '<img src=x onerror="window.__ran=1">';

/**
 * Script lines for the fixture host: a lyric song of 13 lines, one every 3 s from 2 s on,
 * words 0.5 s apart; "Ex-tra" is one word sung as two syllables. Long words on purpose.
 */
export const lyricLines = [
  'When the night comes down', 'Ex-tra-or-di-na-ry ce-le-bra-tion to-night', 'I will find my way back home',
  'through the ci-ty lights', 'back to you a-gain', 'Hold on, hold on', 'we are al-most home',
  'Un-be-liev-a-ble, un-stop-pa-ble feel-ing', 'down the emp-ty road', 'e-ve-ry win-dow burn-ing',
  'Re-mem-ber ev-ery-thing we said', 'sing it loud-er now', 'Ex-tra-or-di-na-ry, ex-tra-or-di-na-ry night'];

/** The syllables of those lines as the song document lists them, the first line at start seconds. */
export function lyricSyllables (lines = lyricLines, start = 2) {
  const out = [];
  lines.forEach ((line, l) => {
    let time = start + l * 3;
    const words = line.split (' ');
    words.forEach ((word, w) => {
      const parts = word.split ('-');
      parts.forEach ((text, p) => {
        out.push ({ time: Math.round (time * 100) / 100, line: l, startsNewWord: p === 0, endsWord: p === parts.length - 1,
                    startsNewLine: w === 0 && p === 0, endsLine: w === words.length - 1 && p === parts.length - 1, text });
        time += 0.5 / parts.length;
      });
    });
  });
  return out;
}

export const lyricChords = ['Am', 'F', 'C', 'G', 'Esus4', 'Dm7', 'Csus4', 'G/B', 'Am7', 'Fmaj7', 'Dsus2', 'Esus4', 'G7sus4', 'C', 'F', 'G']
  .map ((label, i) => ({ time: i * 3.75, end: i * 3.75 + 3.75, label }));

export function lyricSongScript (lines = lyricLines) {
  const flag = b => (b ? '1' : '0');
  return ['song', 'ppq 480', 'tempo 0 0 100', 'sig 0 4 4', 'section 0 Intro', 'section 2 Verse', 'section 20 Chorus', 'end 45']
    .concat (lyricSyllables (lines).map (s => `lyric ${s.time} ${s.line} ${flag (s.startsNewWord)}${flag (s.endsWord)}`
                                              + `${flag (s.startsNewLine)}${flag (s.endsLine)} ${s.text}`))
    .concat (lyricChords.map (c => `chord ${c.time} ${c.end} ${c.label}`))
    .concat (['load', 'title Late Joiner']);
}

/**
 * Where the singer is: null when it is in view (inside the lyrics view and the window, clear
 * of the header's lines, the top-right block and the chord row), else why not. The singer is
 * at the sung syllable, or between two lines, once a line is wholly sung, at the next one's first.
 */
export async function sungNotInView (page) {
  return page.evaluate (() => {
    let sung = document.querySelector ('#lyrics .current');
    if (! sung) return 'no sung syllable';
    const line = sung.parentElement, next = line.nextElementSibling;
    if (! line.querySelector ('.future') && next) sung = next.querySelector ('span');
    const r = sung.getBoundingClientRect (), v = document.getElementById ('lyrics').getBoundingClientRect ();
    const where = `syllable ${sung.textContent} at ${Math.round (r.top)}..${Math.round (r.bottom)}`;
    if (r.top < Math.max (0, v.top) || r.bottom > Math.min (innerHeight, v.bottom))
      return `${where} outside the view ${Math.round (v.top)}..${Math.round (v.bottom)}`;
    for (const id of ['title', 'timeLine', 'nextLine', 'remainingLine', 'topRight', 'chordRow']) {
      const e = document.getElementById (id).getBoundingClientRect ();
      if (e.width > 0 && r.left < e.right && e.left < r.right && r.top < e.bottom && e.top < r.bottom)
        return `${where} under #${id}`;
    }
    return null;
  });
}
