// Five remote pages polling one server: the fixture host, then nginx-light
// serving the page and documents the host recorded. Run by remote-page-poll.sh.

import { spawn, execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { Host, launchBrowser, freePort, eventually } from '../../tests/remote/page/support.mjs';

const seconds = Number (process.env.BENCH_SECONDS) || 60;
const work = process.env.BENCH_WORK;
const pages = 5;
const ticksPerSecond = Number (execFileSync ('getconf', ['CLK_TCK'], { encoding: 'utf8' }));

function cpuSeconds (pid) {
  const fields = readFileSync (`/proc/${pid}/stat`, 'utf8').split (') ')[1].split (' ');
  return (Number (fields[11]) + Number (fields[12])) / ticksPerSecond;     // utime, stime
}

async function startNginx () {
  const site = path.join (work, 'site');
  mkdirSync (site, { recursive: true });
  mkdirSync (path.join (work, 'nginx', 'logs'), { recursive: true });
  // The documents and the page as the fixture host serves them.
  execFileSync (process.env.TAVRO_REMOTE_HOST, ['--dump', site]);
  const probe = await new Host ().start ();
  writeFileSync (path.join (site, 'index.html'), await (await fetch (probe.origin + '/')).text ());
  await probe.stop ();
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
  const idleStart = cpuSeconds (server.pid);
  await sleep (3000);
  const idleRate = (cpuSeconds (server.pid) - idleStart) / 3;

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

  durations.sort ((a, b) => a - b);
  const p99 = durations[Math.min (durations.length - 1, Math.floor (durations.length * 0.99))];
  const result = { name, polls: durations.length, p50: durations[Math.floor (durations.length / 2)], p99,
                   longest: durations.at (-1), cards, cpu: Math.max (0, busyRate - idleRate) * 100 };
  console.log (`${name.padEnd (12)} polls ${String (result.polls).padStart (5)}  p50 ${result.p50.toFixed (2)} ms  p99 ${p99.toFixed (2)} ms  `
               + `longest ${result.longest.toFixed (2)} ms  offline cards ${cards}  server CPU added ${result.cpu.toFixed (2)} % of a core`);
  return result;
}

const browser = await launchBrowser ();
const host = await new Host ().start ();
const ours = await run (browser, 'fixture host', { origin: host.origin, pid: host.process.pid });
await host.stop ();
const nginx = await startNginx ();
const theirs = await run (browser, 'nginx-light', nginx);
await nginx.stop ();
await browser.close ();

console.log (`p99 ratio ${(ours.p99 / theirs.p99).toFixed (2)} (goal: p99 under 50 ms and at most 2 x nginx's); `
             + `offline cards ${ours.cards} (goal: none); CPU ${ours.cpu.toFixed (2)} % (goal: under 5 % of one core)`);
