// The race's web page in Debian's headless Chromium: written by the command line from a
// small race, opened from file:// with its tiles served on 127.0.0.1 by this test. Any
// request off this machine is refused and fails the test.
//
// node race-page.test.js CLI OUT_DIR   (OUT_DIR keeps the pages and screenshots to look at)
'use strict';

const assert = require('node:assert/strict');
const childProcess = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const { chromium } = require('playwright-core');

const [cli, outDir] = process.argv.slice(2);
const CHROMIUM = process.env.WING_CHROMIUM || '/usr/bin/chromium';
// A 1x1 PNG: every tile the test serves.
const TILE = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==', 'base64');

const RELEASE = Date.UTC(2024, 4, 4, 5, 0, 0) / 1000;  // 07:00 in Berlin's summer time
const RELEASE_POINT = [52.0, 5.0];
// Each bird flies straight home, a fix every `every` seconds, `step` degrees of longitude a fix.
const BIRDS = [
  { ring: 'NL-2024-1', loft: [52.06, 5.30], every: 30, fixes: 70 },
  { ring: '</script><script>alert(1)</script>', loft: [51.95, 5.36], every: 40, fixes: 60 },
  { ring: 'NL-2024-3', loft: [52.10, 5.25], every: 30, fixes: 90 },
];

function iso(seconds) { return new Date(seconds * 1000).toISOString().replace('.000Z', 'Z'); }

function gpx(bird) {
  let points = '';
  for (let i = 0; i <= bird.fixes; ++i) {
    const f = i / bird.fixes;
    const lat = RELEASE_POINT[0] + f * (bird.loft[0] - RELEASE_POINT[0]);
    const lon = RELEASE_POINT[1] + f * (bird.loft[1] - RELEASE_POINT[1]);
    points += `<trkpt lat="${lat.toFixed(7)}" lon="${lon.toFixed(7)}"><time>${iso(RELEASE + 60 + i * bird.every)}</time></trkpt>`;
  }
  return '<?xml version="1.0"?><gpx version="1.1" creator="t" xmlns="http://www.topografix.com/GPX/1/1">' +
    `<trk><trkseg>${points}</trkseg></trk></gpx>`;
}

function writeRace(folder) {
  BIRDS.forEach((bird, i) => fs.writeFileSync(path.join(folder, `bird${i}.gpx`), gpx(bird)));
  const race = {
    version: 1,
    name: 'Spring open',
    zone: 'Europe/Berlin',
    release: { lat: RELEASE_POINT[0], lon: RELEASE_POINT[1], time: iso(RELEASE) },
    rules: { unit: 'm/min', velocity_decimals: 3 },
    entries: BIRDS.map((bird, i) => ({ ring: bird.ring, loft: { position: `${bird.loft[0]}, ${bird.loft[1]}` }, track: `bird${i}.gpx` })),
  };
  fs.writeFileSync(path.join(folder, 'spring.json'), JSON.stringify(race, null, 2));
}

function startTiles() {
  const requests = [];
  const server = http.createServer((req, res) => {
    requests.push(req.url);
    res.writeHead(200, { 'Content-Type': 'image/png', 'Content-Length': TILE.length });
    res.end(TILE);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve({ server, requests, port: server.address().port })));
}

function runCli(folder, env, extra) {
  const result = childProcess.spawnSync(cli, ['--json', 'race', path.join(folder, 'spring.json'), '--format', 'web,json', '--out',
    path.join(folder, 'site'), ...extra], { env, encoding: 'utf8' });
  assert.equal(result.status, 0, `the command line failed: ${result.stdout}\n${result.stderr}`);
  return JSON.parse(result.stdout);
}

// A browser page on which every request off this machine is refused and recorded, with the
// console's errors and the policy's violations gathered.
async function openPage(context, url, watch) {
  const page = await context.newPage();
  page.on('console', (m) => { if (m.type() === 'error') watch.errors.push(m.text()); });
  page.on('pageerror', (e) => watch.errors.push(String(e)));
  await page.addInitScript(() => {
    window.violations = [];
    document.addEventListener('securitypolicyviolation', (e) => window.violations.push(`${e.violatedDirective} ${e.blockedURI}`));
  });
  await page.goto(url);
  await page.waitForSelector('html[data-ready="true"]');
  return page;
}

async function newContext(browser, viewport, offMachine) {
  const context = await browser.newContext({ viewport, serviceWorkers: 'block', locale: 'en-GB', timezoneId: 'America/Los_Angeles' });
  await context.route('**/*', (route) => {
    const url = new URL(route.request().url());
    if (url.protocol === 'file:' || url.hostname === '127.0.0.1') return route.continue();
    offMachine.push(url.href);
    return route.abort();
  });
  return context;
}

const sliderValue = (page) => page.$eval('#time-slider', (e) => Number(e.value));

// Polls from here: the page's policy forbids the string evaluation waitForFunction polls with.
async function until(what, check) {
  for (let i = 0; i < 100; ++i) {
    if (await check()) return;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  assert.fail(`waited in vain for ${what}`);
}

async function main() {
  fs.mkdirSync(outDir, { recursive: true });
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'wing-web-'));
  const tiles = await startTiles();
  const config = path.join(folder, 'config');
  fs.mkdirSync(path.join(config, 'wing-utility'), { recursive: true });
  fs.writeFileSync(path.join(config, 'wing-utility', 'Wing.ini'),
    `[Map]\nTileUrl=http://127.0.0.1:${tiles.port}/{z}/{x}/{y}.png\nAttribution=Test tiles\n`);
  const env = { ...process.env, HOME: folder, XDG_CONFIG_HOME: config, LANG: 'C.UTF-8', LC_ALL: 'C.UTF-8' };
  writeRace(folder);
  const judged = runCli(folder, env, []);
  const pageFile = path.join(folder, 'site', 'spring-web.html');
  assert.ok(judged.files.includes(pageFile), JSON.stringify(judged.files));
  fs.copyFileSync(pageFile, path.join(outDir, 'spring-web.html'));
  const arrivals = judged.birds.filter((b) => b.arrived).map((b) => Date.parse(b.arrival) / 1000);

  const offMachine = [];
  const browser = await chromium.launch({ executablePath: CHROMIUM, args: ['--no-sandbox'] });
  try {
    const context = await newContext(browser, { width: 1366, height: 768 }, offMachine);
    const watch = { errors: [] };
    const chosen = 'NL-2024-3';
    const moment = '2024-05-04T07:20:00+02:00';
    const page = await openPage(context, `file://${pageFile}#t=${moment}&bird=${chosen}`, watch);

    // The moment in the address: the time in the race's zone (the browser's is Los Angeles),
    // the bird chosen in the table and followed.
    assert.equal(await page.textContent('#replay-time'), '2024-05-04 07:20:00 +02:00');
    assert.equal(await sliderValue(page), Date.parse(moment) / 1000);
    assert.equal(await page.$eval('tr[aria-selected="true"] button.choose', (e) => e.textContent), chosen);
    assert.equal(await page.$eval('#follow', (e) => e.options[e.selectedIndex].textContent), chosen);

    // The table's velocities are the judgement's, and the hostile ring is text.
    const table = await page.$$eval('#results tr', (rows) => rows.map((r) => [...r.children].map((c) => c.textContent)));
    const velocityColumn = table[0].findIndex((title) => title.startsWith('Velocity'));
    assert.ok(velocityColumn >= 0 && velocityColumn < 8, `velocity among the first columns: ${table[0]}`);
    for (const bird of judged.birds) {
      const row = table.find((cells) => cells[1] === bird.ring);
      assert.ok(row, `a row for ${bird.ring}`);
      assert.equal(row[velocityColumn], bird.velocity_published.toFixed(3), bird.ring);
    }
    assert.equal(await page.evaluate(() => document.querySelectorAll('script').length), 3);

    // Keyboard on the slider: a minute, the ends; the next arrival button.
    await page.focus('#time-slider');
    await page.keyboard.press('Home');
    assert.equal(await sliderValue(page), RELEASE);
    await page.keyboard.press('ArrowRight');
    assert.equal(await sliderValue(page), RELEASE + 60);
    await page.keyboard.press('End');
    assert.equal(await sliderValue(page), Math.max(...arrivals));
    await page.keyboard.press('Home');
    await page.click('#next-arrival');
    assert.equal(await sliderValue(page), Math.min(...arrivals));
    await until('the address to follow', async () => {
      const hash = await page.evaluate(() => location.hash);
      return hash.startsWith('#t=2024-05-04T') && !hash.includes('07:20:00');
    });

    // The chart and the replay share one time: a click on the chart moves the slider, the
    // slider moves the chart's cursor.
    const chartBox = await page.locator('#chart-canvas').boundingBox();
    const [min, max] = await page.$eval('#time-slider', (e) => [Number(e.min), Number(e.max)]);
    const plotLeft = 44, plotWidth = chartBox.width - 44 - 8;
    await page.mouse.click(chartBox.x + plotLeft + plotWidth / 2, chartBox.y + chartBox.height / 2);
    assert.ok(Math.abs(await sliderValue(page) - (min + max) / 2) <= (max - min) / plotWidth + 1, 'the chart sets the time');
    await page.focus('#time-slider');
    await page.keyboard.press('Home');
    const cursorAtStart = await page.$eval('.chart-cursor', (e) => parseFloat(e.style.left));
    assert.ok(Math.abs(cursorAtStart - plotLeft) < 1, `the cursor at the release: ${cursorAtStart}`);

    // Tab reaches the controls in the order they stand; Space plays and the replay moves.
    await page.keyboard.press('Home');
    await page.focus('#play');
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'next-arrival');
    await page.selectOption('#speed', '3600');
    await page.focus('#play');
    await page.keyboard.press('Space');
    await until('the replay to move', async () => await sliderValue(page) > RELEASE + 120);
    assert.equal(await page.textContent('#play'), 'Pause');
    await page.keyboard.press('Space');

    assert.ok(tiles.requests.length > 0, 'tiles were asked of the loopback server');
    assert.equal(await page.isHidden('#tiles-note'), true);
    assert.deepEqual(await page.evaluate(() => window.violations), []);
    assert.deepEqual(watch.errors, []);
    await page.screenshot({ path: path.join(outDir, 'race-1366x768.png') });

    // A phone: the map first, the page scrolling past it to the table.
    const phone = await newContext(browser, { width: 360, height: 740 }, offMachine);
    const small = await openPage(phone, `file://${pageFile}#t=${moment}`, { errors: [] });
    const mapBox = await small.locator('#map').boundingBox();
    const tableBox = await small.locator('#results').boundingBox();
    assert.ok(mapBox.y < tableBox.y && mapBox.width >= 350, `map above the table: ${JSON.stringify([mapBox, tableBox])}`);
    const playBox = await small.locator('#play').boundingBox();
    assert.ok(playBox.height >= 44, `a control a finger can hit: ${playBox.height}`);
    await small.screenshot({ path: path.join(outDir, 'race-360x740.png'), fullPage: true });

    // The tile server gone: the page says so in its line and still draws the tracks.
    await new Promise((resolve) => tiles.server.close(resolve));
    tiles.server.closeAllConnections?.();
    const offline = await openPage(context, `file://${pageFile}`, { errors: [] });
    await offline.waitForSelector('#tiles-note', { state: 'visible' });
    const drawn = await offline.evaluate(() => {
      const canvas = document.querySelector('.leaflet-tracks-pane canvas');
      const pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
      let painted = 0;
      for (let i = 3; i < pixels.length; i += 4) if (pixels[i]) ++painted;
      return painted;
    });
    assert.ok(drawn > 500, `tracks drawn without tiles (${drawn} pixels)`);
    await offline.screenshot({ path: path.join(outDir, 'race-no-tiles.png') });

    // --tiles none: a page that asks for no tile at all.
    tiles.requests.length = 0;
    runCli(folder, env, ['--tiles', 'none']);
    const noneWatch = { errors: [] };
    const none = await openPage(context, `file://${pageFile}`, noneWatch);
    assert.equal(await none.evaluate(() => document.querySelectorAll('.leaflet-tile').length), 0);
    assert.deepEqual(await none.evaluate(() => window.violations), []);
    assert.deepEqual(noneWatch.errors, []);
    assert.equal(tiles.requests.length, 0);

    assert.deepEqual(offMachine, [], 'no request may leave this machine');
    console.log(`race page: ${fs.statSync(pageFile).size} bytes; screenshots in ${outDir}`);
  } finally {
    await browser.close();
    tiles.server.close();
    fs.rmSync(folder, { recursive: true, force: true });
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
