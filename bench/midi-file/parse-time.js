// Times the npm package midi-file's parseMidi on each file named in LIST (one
// path a line), from memory, as MidiFileBench's TAVRO_BENCH_PARSE mode times
// the library's reader: the best time of one parse from five batches of at
// least 20 ms each. Prints "events N seconds S path" per file.
// Usage: node parse-time.js MODULES_DIR LIST
'use strict';

const fs = require('fs');
const path = require('path');

const [modulesDir, listPath] = process.argv.slice(2);
if (!modulesDir || !listPath) {
  console.error('usage: node parse-time.js MODULES_DIR LIST');
  process.exit(2);
}

const { parseMidi } = require(path.join(modulesDir, 'midi-file'));

function eventsOf(bytes) {
  const midi = parseMidi(bytes);
  let events = 0;
  for (const track of midi.tracks)
    events += track.length;
  return events;
}

function bestParseSeconds(bytes) {
  let best = Infinity;
  let perBatch = 1;
  let sink = 0;

  for (let batch = 0; batch < 5;) {
    const start = process.hrtime.bigint();
    for (let i = 0; i < perBatch; ++i)
      sink += eventsOf(bytes);
    const seconds = Number(process.hrtime.bigint() - start) / 1e9;

    if (seconds < 0.02) {
      perBatch *= 2;   // too short to time well: a larger batch, counted anew
      continue;
    }

    best = Math.min(best, seconds / perBatch);
    ++batch;
  }

  if (sink < 0)
    console.log(sink);   // keeps the results in use
  return best;
}

let status = 0;

for (const file of fs.readFileSync(listPath, 'utf8').split('\n')) {
  if (file === '')
    continue;

  const bytes = fs.readFileSync(file);
  let events;

  try {
    events = eventsOf(bytes);
  } catch (error) {
    console.error(`parse-time: midi-file cannot read ${file}: ${error.message}`);
    status = 1;
    continue;
  }

  console.log(`events ${events} seconds ${bestParseSeconds(bytes).toPrecision(9)} ${file}`);
}

process.exit(status);
