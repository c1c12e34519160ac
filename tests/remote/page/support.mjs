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

export function screenshotPath (name) {
  mkdirSync (outputFolder, { recursive: true });
  return path.join (outputFolder, name + '.png');
}

export const injection = '<img src=x onerror="window.__ran=1">';
