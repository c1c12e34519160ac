// Five remote pages polling one server: the running program playing a song
// (TAVRO_PROGRAM set) or the fixture host, then nginx-light serving the page
// and documents recorded from that server. Run by remote-page-poll.sh.

import { spawn, execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { Host, launchBrowser, freePort, eventually } from '../../tests/remote/page/support.mjs';

const seconds = Number (process.env.BENCH_SECONDS) || 60;
const work = process.env.BENCH_WORK;
const idleSeconds = Number (process.env.BENCH_IDLE_SECONDS) || 10;
const pages = 5;
const program = process.env.TAVRO_PROGRAM;
const controlKey = 'bench-key';
const ticksPerSecond = Number (execFileSync ('getconf', ['CLK_TCK'], { encoding: 'utf8' }));

function cpuSeconds (pid) {
  const fields = readFileSync (`/proc/${pid}/stat`, 'utf8').split (') ')[1].split (' ');
  return (Number (fields[11]) + Number (fields[12])) / ticksPerSecond;     // utime, stime
}

// A format 0 MIDI file: a piano note every quarter second at 120 bpm.
function midiSong (notes) {
  const vlq = n => { const b = [n & 0x7f]; while ((n >>= 7)) b.unshift ((n & 0x7f) | 0x80); return b; };
  const events = [0, 0xff, 0x51, 3, 0x07, 0xa1, 0x20, 0, 0xc0, 0];
  for (let i = 0; i < notes; ++i) {
    const k = 60 + i % 12;
    events.push (0, 0x90, k, 100, ...vlq (240), 0x80, k, 0);
  }
  events.push (0, 0xff, 0x2f, 0);
  const length = events.length;
  return Buffer.from ([0x4d, 0x54, 0x68, 0x64, 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xe0,
                       0x4d, 0x54, 0x72, 0x6b, length >>> 24, (length >>> 16) & 255, (length >>> 8) & 255, length & 255,
                       ...events]);
}

/** The program with a setlist of two songs, the first playing. */
async function startProgram () {
  const home = path.join (work, 'home');
  const songs = ['Bench Song', 'Second Song'].map (title => path.join (work, title + '.mid'));
  mkdirSync (path.join (home, '.config', 'TavroBench'), { recursive: true });
  songs.forEach ((file, i) => writeFileSync (file, midiSong (i === 0 ? 1200 : 60)));     // the first lasts 5 minutes
  const soundFont = '/usr/share/sounds/sf2/TimGM6mb.sf2';
  writeFileSync (path.join (home, '.config', 'TavroBench', 'TavroBench.settings'), `<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="soundFontPath" val="${soundFont}"/>
  <VALUE name="webControlKey" val="${controlKey}"/>
  <VALUE name="checkForUpdates" val="0"/>
  <VALUE name="setlistCount" val="1"/>
  <VALUE name="selectedSetlist" val="0"/>
  <VALUE name="setlist.0.name" val="Bench"/>
  <VALUE name="setlist.0.songsXml"><songs>${songs.map (f => `<s file="${f}"/>`).join ('')}</songs></VALUE>
  <VALUE name="audioDeviceState">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="" audioDeviceRate="48000.0" audioDeviceBufferSize="512"/>
  </VALUE>
</PROPERTIES>
`);
  const port = await freePort ();
  const env = { ...process.env, HOME: home, XDG_CONFIG_HOME: path.join (home, '.config'), TAVRO_SETTINGS_NAME: 'TavroBench',
                TAVRO_WEB_PORT: String (port), JACK_NO_START_SERVER: '1' };
  const child = spawn (program, [], { env, stdio: 'ignore' });
  process.on ('exit', () => child.kill ('SIGKILL'));
  const origin = `http://127.0.0.1:${port}`;
  const state = async () => await (await fetch (origin + '/api/state')).json ();
  await eventually (async () => (await fetch (origin + '/api/state')).ok, 'the program to serve', 60000);
  // Until the audio device is open the song loads but cannot start: ask again.
  await eventually (async () => {
    if ((await state ()).playing) return true;
    await fetch (`${origin}/api/control?cmd=playnow:0:0&key=${controlKey}`, { method: 'POST' });
    await sleep (500);
    return (await state ()).playing;
  }, 'the song to play', 60000);
  return { origin, pid: child.pid, stop: async () => { child.kill ('SIGINT'); await new Promise (r => child.once ('exit', r)); } };
}

/** Writes the page and the state and song documents the server gives now. */
async function record (origin, site) {
  for (const [from, file] of [['/', 'index.html'], ['/api/state', 'state.json'], ['/api/song', 'song.json']])
    writeFileSync (path.join (site, file), Buffer.from (await (await fetch (origin + from)).arrayBuffer ()));
}

async function startNginx (recordFrom) {
  const site = path.join (work, 'site');
  mkdirSync (site, { recursive: true });
  mkdirSync (path.join (work, 'nginx', 'logs'), { recursive: true });
  if (recordFrom) {
    await record (recordFrom, site);
  } else {
    // The documents and the page as the fixture host serves them.
    execFileSync (process.env.TAVRO_REMOTE_HOST, ['--dump', site]);
    const probe = await new Host ().start ();
    writeFileSync (path.join (site, 'index.html'), await (await fetch (probe.origin + '/')).text ());
    await probe.stop ();
  }
  const port = await freePort ();
  const conf = path.join (work, 'nginx', 'nginx.conf');
  writeFileSync (conf, `worker_processes 1;
error_log ${work}/nginx/logs/error.log;
pid ${work}/nginx/nginx.pid;
events { worker_connections 1024; }
http {
  access_log off;
  client_body_temp_path ${work}/nginx/body;
  proxy_temp_path ${work}/nginx/proxy;
  fastcgi_temp_path ${work}/nginx/fastcgi;
  uwsgi_temp_path ${work}/nginx/uwsgi;
  scgi_temp_path ${work}/nginx/scgi;
  server {
    listen 127.0.0.1:${port};
    add_header Cache-Control no-cache;
    location = /api/state { default_type "application/json; charset=utf-8"; alias ${site}/state.json; }
    location = /api/song { default_type "application/json; charset=utf-8"; alias ${site}/song.json; }
    location / { default_type "text/html; charset=utf-8"; root ${site}; try_files /index.html =404; }
  }
}
`);
  const nginx = spawn ('nginx', ['-p', path.join (work, 'nginx'), '-c', conf, '-g', 'daemon off;'], { stdio: 'ignore' });
  process.on ('exit', () => nginx.kill ('SIGTERM'));
  const origin = `http://127.0.0.1:${port}`;
  await eventually (async () => (await fetch (origin + '/api/state')).ok, 'nginx')
    .catch (e => { throw new Error (e.message + '\n' + readFileSync (`${work}/nginx/logs/error.log`, 'utf8')); });
  // The worker serves; the master only waits.
  const worker = Number (execFileSync ('pgrep', ['-P', String (nginx.pid)], { encoding: 'utf8' }).trim ().split ('\n')[0]);
  return { origin, pid: worker, stop: async () => { nginx.kill ('SIGTERM'); await new Promise (r => nginx.once ('exit', r)); } };
}

async function run (browser, name, server) {
  // What the server spends without pages (the program: playing) is the baseline.
  const idleStart = cpuSeconds (server.pid);
  await sleep (idleSeconds * 1000);
  const before = (cpuSeconds (server.pid) - idleStart) / idleSeconds;

  const durations = [];
  const contexts = [];
  for (let i = 0; i < pages; ++i) {
    const context = await browser.newContext ({ viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true });
    const page = await context.newPage ();
    page.on ('requestfinished', r => {
      if (new URL (r.url ()).pathname !== '/api/state') return;
      const t = r.timing ();
      if (t.responseEnd > 0) durations.push (t.responseEnd);
    });
    await page.goto (server.origin + '/');
    await page.evaluate (() => {
      window.__cards = 0;
      const card = document.getElementById ('offline');
      new MutationObserver (() => { if (! card.hidden) window.__cards++; }).observe (card, { attributes: true });
    });
    contexts.push ({ context, page });
  }
  durations.length = 0;
  const start = cpuSeconds (server.pid);
  await sleep (seconds * 1000);
  const busyRate = (cpuSeconds (server.pid) - start) / seconds;
  let cards = 0;
  for (const { context, page } of contexts) { cards += await page.evaluate (() => window.__cards); await context.close (); }
  // The baseline again after the pages, against drift in what the server does by itself.
  const afterStart = cpuSeconds (server.pid);
  await sleep (idleSeconds * 1000);
  const idleRate = (before + (cpuSeconds (server.pid) - afterStart) / idleSeconds) / 2;

  durations.sort ((a, b) => a - b);
  const p99 = durations[Math.min (durations.length - 1, Math.floor (durations.length * 0.99))];
  const result = { name, polls: durations.length, p50: durations[Math.floor (durations.length / 2)], p99,
                   longest: durations.at (-1), cards, cpu: Math.max (0, busyRate - idleRate) * 100 };
  console.log (`${name.padEnd (12)} polls ${String (result.polls).padStart (5)}  p50 ${result.p50.toFixed (2)} ms  p99 ${p99.toFixed (2)} ms  `
               + `longest ${result.longest.toFixed (2)} ms  offline cards ${cards}  server CPU added ${result.cpu.toFixed (2)} % of a core `
               + `(${(idleRate * 100).toFixed (2)} % without pages, before and after)`);
  return result;
}

const browser = await launchBrowser ();
let ours, theirs;
if (program) {
  const app = await startProgram ();
  ours = await run (browser, 'Tavro', app);
  const nowPlaying = (await (await fetch (app.origin + '/api/state')).json ()).playing;
  if (! nowPlaying) console.log ('the song stopped during the run');
  const nginx = await startNginx (app.origin);
  await app.stop ();
  theirs = await run (browser, 'nginx-light', nginx);
  await nginx.stop ();
} else {
  const host = await new Host ().start ();
  ours = await run (browser, 'fixture host', { origin: host.origin, pid: host.process.pid });
  await host.stop ();
  const nginx = await startNginx ();
  theirs = await run (browser, 'nginx-light', nginx);
  await nginx.stop ();
}
await browser.close ();

console.log (`p99 ratio ${(ours.p99 / theirs.p99).toFixed (2)} (goal: p99 under 50 ms and at most 2 x nginx's); `
             + `offline cards ${ours.cards} (goal: none); CPU ${ours.cpu.toFixed (2)} % (goal: under 5 % of one core)`);
