// Opens every kind of page of the site that make_site.sh built, from file://, in chromium
// headless at a desktop's and a phone's size, and holds its numbers against the data.
//   node site_test.cjs CHROMIUM WORKDIR
'use strict';
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { pathToFileURL, fileURLToPath } = require('node:url');
const puppeteer = require('puppeteer-core');

const [chromium, work] = process.argv.slice(2);
const site = path.join(work, 'site');
const shots = path.join(work, 'shots');
fs.mkdirSync(shots, { recursive: true });

const sizes = [
  { name: 'desktop', width: 1280, height: 800 },
  { name: 'phone', width: 390, height: 844 },
];
const pages = ['index.html', 'member/001.html', 'member/002.html', 'member/003.html'];
const markupName = '<svg/onload=alert()>';

// Every cell of the table whose caption starts with `caption`, row by row, as text.
async function tableRows(page, caption) {
  return page.evaluate((caption) => {
    const table = [...document.querySelectorAll('table')].find((t) =>
      t.caption && t.caption.textContent.startsWith(caption));
    if (!table) return null;
    return [...table.tBodies[0].rows].map((r) => [...r.cells].map((c) => c.textContent));
  }, caption);
}

async function openChecked(browser, file, size) {
  const page = await browser.newPage();
  await page.setViewport({ width: size.width, height: size.height });
  const problems = [];
  page.on('console', (m) => { if (m.type() === 'error') problems.push(`console: ${m.text()}`); });
  page.on('pageerror', (e) => problems.push(`page error: ${e.message}`));
  page.on('requestfailed', (r) => problems.push(`failed load: ${r.url()} ${r.failure().errorText}`));
  page.on('dialog', async (d) => { problems.push(`dialog: ${d.message()}`); await d.dismiss(); });
  const url = pathToFileURL(path.join(site, file)).href;
  await page.goto(url, { waitUntil: 'load' });
  const layout = await page.evaluate(() => ({
    scrollWidth: document.documentElement.scrollWidth,
    innerWidth: window.innerWidth,
    links: [...document.querySelectorAll('a[href]')].map((a) => a.href),
    sheets: document.styleSheets.length,
    tablesWithoutHeaders: [...document.querySelectorAll('table')]
      .filter((t) => !t.querySelector('thead th') || !t.caption).length,
    svgsWithoutTitle: [...document.querySelectorAll('svg')]
      .filter((s) => !s.querySelector(':scope > title')).length,
  }));
  const where = `${file} at ${size.width}x${size.height}`;
  assert.deepEqual(problems, [], where);
  assert.ok(layout.scrollWidth <= layout.innerWidth,
            `${where}: the page is ${layout.scrollWidth} px wide in ${layout.innerWidth}`);
  assert.equal(layout.sheets, 1, `${where}: the stylesheet did not load`);
  assert.equal(layout.tablesWithoutHeaders, 0, `${where}: a table without caption or header cells`);
  assert.equal(layout.svgsWithoutTitle, 0, `${where}: a chart without a title`);
  for (const link of layout.links) {
    assert.ok(link.startsWith('file:'), `${where}: ${link} leaves the site`);
    assert.ok(fs.existsSync(fileURLToPath(link.split('#')[0])), `${where}: ${link} leads nowhere`);
  }
  await page.screenshot({ path: path.join(shots, `${file.replace('/', '-')}-${size.name}.png`),
                          fullPage: true });
  return page;
}

const number1 = (v) => (Math.round(v * 10 + (v >= 0 ? 1e-9 : -1e-9)) / 10).toFixed(1);

async function main() {
  const users = JSON.parse(fs.readFileSync(path.join(work, 'users.json'), 'utf8'));
  const browser = await puppeteer.launch({
    executablePath: chromium,
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-extensions'],
  });
  try {
    for (const size of sizes) {
      for (const file of pages) {
        const page = await openChecked(browser, file, size);
        await page.close();
      }
    }

    const desktop = sizes[0];
    // The board: this month's and the year's points and levels are the master records'.
    const board = await openChecked(browser, 'index.html', desktop);
    const month = await tableRows(board, 'Aerobic points, March 2026');
    const ranked = users.filter((u) => u.points[2] > 0)
      .sort((a, b) => b.points[2] - a.points[2] || a.user_id - b.user_id);
    assert.equal(month.length, ranked.length);
    month.forEach((row, i) => {
      const u = ranked[i];
      assert.equal(row[0], String(i + 1));
      assert.equal(row[2], number1(u.points[2]), `points of user ${u.user_id}`);
      assert.equal(row[3], number1(u.calories[2]), `calories of user ${u.user_id}`);
      assert.equal(row[4].split(' ')[0], String(u.fitness_level[2]), `level of user ${u.user_id}`);
    });
    const year = await tableRows(board, 'Aerobic points, 2026');
    const sum = (a) => a.reduce((x, y) => x + y, 0);
    const byYear = users.filter((u) => sum(u.points) > 0)
      .sort((a, b) => sum(b.points) - sum(a.points) || a.user_id - b.user_id);
    assert.deepEqual(year.map((r) => r[2]), byYear.map((u) => number1(sum(u.points))));
    // The markup name is text on the board too.
    const names = await board.evaluate(() => [...document.querySelectorAll('a')].map((a) => a.textContent));
    assert.ok(names.includes(markupName));
    assert.ok(names.includes('José Ärö & Co'));
    await board.close();

    // The markup name shows as text and makes no element.
    const two = await openChecked(browser, 'member/002.html', desktop);
    assert.equal(await two.$eval('h1', (h) => h.textContent), markupName);
    assert.equal(await two.evaluate(() => document.querySelectorAll('svg[onload], img').length), 0);
    await two.close();

    // User 1's streaks, records and Eddington numbers, counted by hand from make_site.sh.
    const one = await openChecked(browser, 'member/001.html', desktop);
    assert.deepEqual(await tableRows(one, 'Streaks'), [['Current', '2', '2'], ['Longest', '3', '2']]);
    const records = await tableRows(one, 'Personal records');
    assert.deepEqual(records.map((r) => r.slice(0, 4)), [
      ['walking/jogging/running', '5', '5.00 miles (2026-03-10)', '50.0 mins (2026-03-10)'],
      ['bicycling- outdoors', '2', '12.00 miles (2026-03-03)', '60.0 mins (2026-03-03)'],
      ['swimming', '2', '1200 yards (2026-02-17)', '30.0 mins (2026-02-16)'],
    ]);
    assert.deepEqual(await tableRows(one, 'Eddington'), [
      ['Running (walking/jogging/running)', '4'], ['Cycling (bicycling- outdoors)', '2']]);
    const entries = await tableRows(one, 'Entries of 2026');
    assert.equal(entries.length, 9);
    assert.deepEqual(entries.map((r) => r[0]).slice(0, 3), ['2026-03-11', '2026-03-10', '2026-03-04']);
    // A calendar cell says its date and points.
    const cell = await one.$eval('figure.calendar rect:last-of-type title', (t) => t.textContent);
    assert.match(cell, /^2026-03-11: \d+\.\d points$/);
    // Where the page has room, the calendar stands at the left like the rest of the page.
    const left = await one.$eval('figure.calendar', (f) =>
      [f.getBoundingClientRect().left, f.querySelector('svg').getBoundingClientRect().left]);
    assert.equal(left[1], left[0]);
    await one.close();
    // On a phone it scrolls, and shows today's end first.
    const narrow = await openChecked(browser, 'member/001.html', sizes[1]);
    const box = await narrow.$eval('figure.calendar .scroll', (b) => {
      const svg = b.querySelector('svg').getBoundingClientRect();
      return { wider: b.scrollWidth > b.clientWidth, right: svg.right - b.getBoundingClientRect().right };
    });
    assert.ok(box.wider, 'the calendar fits a phone: nothing to scroll');
    assert.ok(Math.abs(box.right) < 1, `the calendar's right end is ${box.right}px off the box's`);
    await narrow.close();

    // With --ids no name is written anywhere.
    for (const file of pages) {
      const text = fs.readFileSync(path.join(work, 'site-ids', file), 'utf8');
      for (const name of ['Anna', 'svg/onload', 'Jos', 'Hidden Lane', '99999', 'secret']) {
        assert.ok(!text.includes(name), `site-ids/${file} holds ${name}`);
      }
    }
    // No page holds an address, ZIP code or the password.
    for (const file of pages) {
      const text = fs.readFileSync(path.join(site, file), 'utf8');
      for (const secret of ['Hidden Lane', 'Springfield', '99999', 'secret']) {
        assert.ok(!text.includes(secret), `${file} holds ${secret}`);
      }
    }
  } finally {
    await browser.close();
  }
  console.log(`site pages checked at ${sizes.map((s) => `${s.width}x${s.height}`).join(' and ')}; ` +
              `screenshots in ${shots}`);
}

main().catch((e) => { console.error(e); process.exit(1); });
