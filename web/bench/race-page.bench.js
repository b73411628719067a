// The race's web page measured in headless Chromium at 1366 x 768: a race of BIRDS birds x
// FIXES fixes written by the command line (no tiles), then the file's size, the time from
// opening it to the map and tracks drawn, and the replay frames (positions, tails and the
// moving pane drawn) over the race. Prints one JSON object.
//
// node race-page.bench.js CLI BIRDS FIXES
'use strict';

const childProcess = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { chromium } = require('playwright-core');

const [cli, birdsText, fixesText] = process.argv.slice(2);
const BIRDS = Number(birdsText || 100);
const FIXES = Number(fixesText || 2048);
const RELEASE = Date.UTC(2024, 5, 1, 5, 0, 0) / 1000;
const EVERY = 10;  // seconds between fixes

function iso(seconds) { return new Date(seconds * 1000).toISOString().replace('.000Z', 'Z'); }

// Each bird flies a wavy line from the release to its loft, a fix every ten seconds.
function writeRace(folder) {
  const entries = [];
  for (let b = 0; b < BIRDS; ++b) {
    const angle = (b / BIRDS) * Math.PI / 2;
    const loft = [50 + 1.5 * Math.sin(angle), 4 + 2.5 * Math.cos(angle)];
    const parts = [];
    for (let i = 0; i < FIXES; ++i) {
      const f = i / (FIXES - 1);
      const wave = 0.01 * Math.sin(i / 40 + b);
      parts.push(`<trkpt lat="${(50 + f * (loft[0] - 50) + wave).toFixed(6)}" lon="${(4 + f * (loft[1] - 4)).toFixed(6)}">` +
        `<time>${iso(RELEASE + 30 + i * (EVERY + (b % 3)))}</time></trkpt>`);
    }
    fs.writeFileSync(path.join(folder, `b${b}.gpx`), '<?xml version="1.0"?><gpx version="1.1" creator="bench" ' +
      `xmlns="http://www.topografix.com/GPX/1/1"><trk><trkseg>${parts.join('')}</trkseg></trk></gpx>`);
    entries.push({ ring: `NL-2024-${100000 + b}`, owner: `Member ${b}`, loft: { position: `${loft[0].toFixed(6)}, ${loft[1].toFixed(6)}` },
      track: `b${b}.gpx` });
  }
  const race = { version: 1, name: 'Bench', zone: 'Europe/Amsterdam', release: { lat: 50, lon: 4, time: iso(RELEASE) },
    rules: { max_days: 3 }, entries };
  fs.writeFileSync(path.join(folder, 'bench.json'), JSON.stringify(race));
}

function percentile(sorted, p) { return sorted[Math.min(sorted.length - 1, Math.floor(p * sorted.length))]; }

async function main() {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'wing-web-bench-'));
  try {
    writeRace(folder);
    const env = { ...process.env, HOME: folder, XDG_CONFIG_HOME: path.join(folder, 'config'), LANG: 'C.UTF-8' };
    const run = childProcess.spawnSync(cli, ['race', path.join(folder, 'bench.json'), '--format', 'web', '--tiles', 'none',
      '--out', folder], { env, encoding: 'utf8', maxBuffer: 64 << 20 });
    if (run.status !== 0) throw new Error(`the command line failed: ${run.stderr}`);
    const file = path.join(folder, 'bench-web.html');
    const browser = await chromium.launch({ executablePath: process.env.WING_CHROMIUM || '/usr/bin/chromium',
      args: ['--no-sandbox'] });
    try {
      const opens = [];
      let page;
      for (let i = 0; i < 3; ++i) {
        if (page) await page.close();
        page = await browser.newPage({ viewport: { width: 1366, height: 768 } });
        await page.goto(`file://${file}`);
        await page.waitForSelector('html[data-ready="true"]');
        // Drawn: two animation frames after the page is ready, measured from navigation.
        opens.push(await page.evaluate(() => new Promise((resolve) =>
          requestAnimationFrame(() => requestAnimationFrame(() => resolve(performance.now()))))));
      }
      const frames = await page.evaluate(() => {
        const slider = document.getElementById('time-slider');
        const start = Number(slider.min);
        const end = Number(slider.max);
        const times = [];
        for (let k = 0; k < 600; ++k) {
          const t0 = performance.now();
          window.raceReplayFrame(start + (end - start) * k / 600);
          times.push(performance.now() - t0);
        }
        return times;
      });
      frames.sort((a, b) => a - b);
      opens.sort((a, b) => a - b);
      console.log(JSON.stringify({
        birds: BIRDS, fixes: FIXES, bytes: fs.statSync(file).size, open_ms: opens[1],
        frame_median_ms: percentile(frames, 0.5), frame_p99_ms: percentile(frames, 0.99),
      }));
    } finally {
      await browser.close();
    }
  } finally {
    fs.rmSync(folder, { recursive: true, force: true });
  }
}

main().catch((e) => { console.error(e); process.exit(1); });
