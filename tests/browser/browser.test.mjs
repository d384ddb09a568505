// SPDX-License-Identifier: MIT
// Headless Chromium using the real pexom as its proxy: what the script filter leaves of pages
// as a browser runs them, and the disk cache as a browser fills it and reads it off line.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {after, before, describe, test} from 'node:test';
import zlib from 'node:zlib';

import {launchBrowser, makeTempDir, Pexom, removeTempDir, startOrigin, waitFor} from './support.mjs';

// The whole file stays well inside the CTest time-out, whatever hangs.
setTimeout(() => {
    console.error('browser test: still running after 100 s, stopped');
    process.exit(1);
}, 100000).unref();

function page(title, body, head = '') {
    const top = `<!DOCTYPE html>\n<html><head><title>${title}</title>${head}</head><body>\n`;
    return `${top}${body}\n</body></html>\n`;
}

function html(text) {
    const body = Buffer.from(text, 'latin1');
    return {
        headers: {
            'Content-Type': 'text/html; charset=iso-8859-1',
            'Content-Length': String(body.length)
        },
        body,
    };
}

// The call's result lands in the title on the next line: an opened window is an "object"; a
// neutralised call leaves the number 1 and a comment.
const popupScript = `<script>
var opened = window.open("/opened.html", "_blank");
document.title = typeof opened;
</script>`;

const unlistedClass = '0A1B2C3D-4E5F-4071-8293-A4B5C6D7E8F9';
const listedClass = 'D27CDB6E-AE6D-11CF-96B8-444553540000';

function objectTag(id, classId) {
    return `<object id="${id}" classid="clsid:${classId}" width="1" height="1"></object>`;
}

const refusedImage = '/refused/banner.gif';

const filterRoutes = {
    '/popup.html': html(page('popup', popupScript)),
    // Chunked as well as compressed: the proxy has to undo both before it can see the call.
    '/gzip-popup.html': {
        headers: {'Content-Type': 'text/html', 'Content-Encoding': 'gzip'},
        body: zlib.gzipSync(Buffer.from(page('gzip popup', popupScript))),
    },
    // What Chromium asks for over HTTPS; pexom takes it off for the browser whatever it asked.
    '/br-popup.html': {
        headers: {'Content-Type': 'text/html', 'Content-Encoding': 'br'},
        body: zlib.brotliCompressSync(Buffer.from(page('br popup', popupScript))),
    },
    '/opened.html': html(page('opened', '<p>the pop-up</p>')),
    '/refresh.html': html(page(
        'refresh', '<p>stays?</p>', '<meta http-equiv="refresh" content="1; url=/moved.html">')),
    '/moved.html': html(page('moved', '<p>moved</p>')),
    '/object.html': html(page(
        'object',
        [
            objectTag('unlisted', unlistedClass),
            objectTag('listed', listedClass.toLowerCase()),
            // A banner's place in the page, its address on the reject list.
            `<img id="refused" src="${refusedImage}" width="120" height="60">`,
        ].join('\n'))),
};

const detections = ['detect_winopen', 'detect_refreshurl', 'detect_activex'];

async function expectPopup(context, url, expectOpened) {
    const browserPage = await context.newPage();
    try {
        const pagesBefore = context.pages().length;
        const popup = expectOpened ? browserPage.waitForEvent('popup') : null;
        await browserPage.goto(url);
        await browserPage.waitForFunction(
            () => document.title === 'object' || document.title === 'number');
        const script = await browserPage.evaluate(() => document.scripts[0].text);
        if (expectOpened) {
            const opened = await popup;
            await opened.waitForLoadState();
            assert.equal(await opened.title(), 'opened');
            assert.equal(await browserPage.title(), 'object');
            assert.equal(context.pages().length, pagesBefore + 1);
            assert.match(script, /= window\.open\("\/opened\.html"/);
            await opened.close();
        } else {
            // The title shows the call never ran, so no pop-up can still be on its way.
            assert.equal(await browserPage.title(), 'number');
            assert.equal(context.pages().length, pagesBefore);
            assert.match(script, /var opened = 1; \/\/w\.0pen\("\/opened\.html", "_blank"\);/);
        }
    } finally {
        await browserPage.close();
    }
}

// Each case loads its page through pexom and checks what the browser made of it, with the
// detections on (neutralised) or off (as the origin sent it).
const filterCases = [
    {
        name: 'a window.open page opens a pop-up only without detection',
        run: (context, origin, on) => expectPopup(context, origin.url('/popup.html'), !on),
    },
    {
        name: 'a gzip page is decoded and its pop-up neutralised only with detection',
        run: (context, origin, on) => expectPopup(context, origin.url('/gzip-popup.html'), !on),
    },
    {
        name: 'a br page is decoded and its pop-up neutralised only with detection',
        run: (context, origin, on) => expectPopup(context, origin.url('/br-popup.html'), !on),
    },
    {
        name: 'a meta refresh moves the page only without detection',
        async run(context, origin, on) {
            const browserPage = await context.newPage();
            try {
                const url = origin.url('/refresh.html');
                await browserPage.goto(url);
                if (on) {
                    const equiv = await browserPage.evaluate(
                        () => document.querySelector('meta[http-equiv]').getAttribute('http-equiv'),
                    );
                    assert.equal(equiv, 'nofresh');
                    // Past the one-second delay the page would have moved by now.
                    await browserPage.waitForTimeout(2000);
                    assert.equal(browserPage.url(), url);
                    assert.equal(await browserPage.title(), 'refresh');
                    assert.ok(
                        !origin.requests.includes('GET /moved.html'), origin.requests.join(', '));
                } else {
                    await browserPage.waitForURL(origin.url('/moved.html'));
                    assert.equal(await browserPage.title(), 'moved');
                }
            } finally {
                await browserPage.close();
            }
        },
    },
    {
        name: 'an object tag keeps an unlisted class only without detection',
        async run(context, origin, on) {
            const browserPage = await context.newPage();
            try {
                await browserPage.goto(origin.url('/object.html'));
                const classes = await browserPage.evaluate(
                    () => ({
                        unlisted: document.getElementById('unlisted').getAttribute('classid'),
                        listed: document.getElementById('listed').getAttribute('classid'),
                    }));
                assert.equal(classes.unlisted, `${on ? 'cls1d' : 'clsid'}:${unlistedClass}`);
                assert.equal(classes.listed, `clsid:${listedClass.toLowerCase()}`);
            } finally {
                await browserPage.close();
            }
        },
    },
    {
        name: 'a refused image is drawn as a transparent pixel in the box the page gave it',
        async run(context, origin) {
            const browserPage = await context.newPage();
            try {
                const answer = browserPage.waitForResponse(origin.url(refusedImage));
                await browserPage.goto(origin.url('/object.html'));
                const refused = await answer;
                assert.equal(refused.status(), 403);
                assert.equal(refused.headers()['content-type'], 'image/gif');
                assert.ok(
                    !origin.requests.includes(`GET ${refusedImage}`), origin.requests.join(', '));
                // A broken image is complete too, but has no size of its own, fails to decode
                // and cannot be drawn.
                const shown = await browserPage.evaluate(async () => {
                    const image = document.getElementById('refused');
                    const decoded = await image.decode().then(() => true, () => false);
                    const box = image.getBoundingClientRect();
                    const canvas = document.createElement('canvas');
                    canvas.width = 1;
                    canvas.height = 1;
                    const drawing = canvas.getContext('2d');
                    let alpha;
                    try {
                        drawing.drawImage(image, 0, 0);
                        alpha = drawing.getImageData(0, 0, 1, 1).data[3];
                    } catch (error) {
                        alpha = error.name;
                    }
                    return {
                        complete: image.complete,
                        decoded,
                        natural: `${image.naturalWidth}x${image.naturalHeight}`,
                        box: `${box.width}x${box.height}`,
                        alpha,
                    };
                });
                assert.deepEqual(
                    shown,
                    {complete: true, decoded: true, natural: '1x1', box: '120x60', alpha: 0});
            } finally {
                await browserPage.close();
            }
        },
    },
];

for (const on of [true, false]) {
    describe(`script filter, detections ${on ? 'on' : 'off'}`, () => {
        let origin;
        let pexom;
        let browser;

        before(async () => {
            origin = await startOrigin(filterRoutes);
            pexom = await Pexom.start(
                [...detections.map((key) => `${key}=${on}`), 'check_each_scripts=false'],
                {
                    'SafeClsids.lst': `# the one harmless class of the page\n${listedClass}\n`,
                    'RejectUrls.lst': `127.0.0.1${path.dirname(refusedImage)}/\n`,
                },
            );
            browser = await launchBrowser(pexom.port);
        });

        after(async () => {
            await browser?.close();
            await pexom?.stop();
            await origin?.stop();
            if (pexom) {
                pexom.assertCleanRun();
                removeTempDir(pexom.folder);
            }
        });

        for (const filterCase of filterCases) {
            test(filterCase.name, () => filterCase.run(browser.context, origin, on));
        }
    });
}

// A 1x1 GIF: shown only when its bytes arrive whole.
const dotGif = Buffer.from('R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7', 'base64');

const sitePages = {
    '/site/': {
        file: 'site/index.html',
        route: html(page('home', '<p id="text">home page</p><img src="/site/img/home.gif">'))
    },
    '/site/news.html': {
        file: 'site/news.html',
        route: html(page('news', '<p id="text">news page</p><img src="/site/img/news.gif">')),
    },
};
const siteImages = {
    '/site/img/home.gif':
        {file: 'site/img/home.gif', route: {headers: {'Content-Type': 'image/gif'}, body: dotGif}},
    '/site/img/news.gif': {
        file: 'site/img/news.gif',
        route: {
            headers: {'Content-Type': 'image/gif', 'Content-Length': String(dotGif.length)},
            body: dotGif
        },
    },
};

async function visitSite(context, origin) {
    const seen = {};
    const browserPage = await context.newPage();
    try {
        for (const urlPath of Object.keys(sitePages)) {
            await browserPage.goto(origin.url(urlPath));
            await browserPage.waitForFunction(
                () => [...document.images].every((image) => image.complete));
            seen[urlPath] = await browserPage.evaluate(
                () => ({
                    text: document.getElementById('text')?.textContent,
                    images: [...document.images].map(
                        (image) => `${image.naturalWidth}x${image.naturalHeight}`),
                }));
        }
    } finally {
        await browserPage.close();
    }
    return seen;
}

describe('disk cache', () => {
    let origin;
    let pexom;
    let cacheFolder;

    before(async () => {
        cacheFolder = makeTempDir('cache');
        const routes = {};
        for (const entry of [...Object.entries(sitePages), ...Object.entries(siteImages)]) {
            routes[entry[0]] = entry[1].route;
        }
        origin = await startOrigin(routes);
        pexom = await Pexom.start([`cachedir=${cacheFolder}/`]);
    });

    after(async () => {
        await pexom?.stop();
        await origin?.stop();
        if (pexom) {
            pexom.assertCleanRun();
            removeTempDir(pexom.folder);
        }
        removeTempDir(cacheFolder);
    });

    const expected = {
        '/site/': {text: 'home page', images: ['1x1']},
        '/site/news.html': {text: 'news page', images: ['1x1']},
    };

    test('pages and images visited are plain files under the host\'s folder', async () => {
        const browser = await launchBrowser(pexom.port);
        try {
            assert.deepEqual(await visitSite(browser.context, origin), expected);
        } finally {
            await browser.close();
        }
        for (const entry of [...Object.values(sitePages), ...Object.values(siteImages)]) {
            // A server on a port other than 80 has a folder of its own.
            const file = path.join(cacheFolder, `127.0.0.1+${origin.port}`, entry.file);
            await waitFor(
                () => fs.existsSync(file) && fs.readFileSync(file).equals(entry.route.body),
                10000,
                `${file} to hold the origin's body`,
            );
        }
    });

    test(
        'off line, with the origin gone, the cache shows the pages with their images', async () => {
            await origin.stop();
            pexom.send('offline');
            await pexom.waitForLine('< Offline mode >');
            const offlineFrom = pexom.lines.length;
            // A new profile: nothing can come from the browser's own cache.
            const browser = await launchBrowser(pexom.port);
            try {
                assert.deepEqual(await visitSite(browser.context, origin), expected);
            } finally {
                await browser.close();
            }
            const fetched = pexom.lines.slice(offlineFrom)
                                .filter((line) => line.includes('trying to connect to'));
            assert.deepEqual(fetched, []);
        });
});

// Two sites on two ports of one host, with the same paths: each keeps copies of its own, on
// line against servers that answer 304 to whatever date they are asked about, and off line.
describe('disk cache, two sites on two ports of one host', () => {
    const names = ['alpha', 'beta'];
    let sites;
    let pexom;
    let cacheFolder;

    before(async () => {
        cacheFolder = makeTempDir('cache');
        sites = [];
        for (const name of names) {
            sites.push(await startOrigin({
                '/': {
                    ...html(page(name, `<p id="text">${name} home</p><img src="/logo.gif">`)),
                    notModifiedWhenAsked: true,
                },
                '/logo.gif': {headers: {'Content-Type': 'image/gif'}, body: dotGif},
            }));
        }
        pexom = await Pexom.start([`cachedir=${cacheFolder}/`]);
    });

    after(async () => {
        await pexom?.stop();
        for (const site of sites ?? []) {
            await site.stop();
        }
        if (pexom) {
            pexom.assertCleanRun();
            removeTempDir(pexom.folder);
        }
        removeTempDir(cacheFolder);
    });

    // What a fresh browser shows of each site's home page.
    async function visitBoth() {
        const browser = await launchBrowser(pexom.port);
        const shown = [];
        try {
            const browserPage = await browser.context.newPage();
            for (const site of sites) {
                await browserPage.goto(site.url('/'));
                await browserPage.waitForFunction(
                    () => [...document.images].every((image) => image.complete));
                shown.push(await browserPage.evaluate(
                    () => `${document.getElementById('text')?.textContent} ${
                        document.images[0].naturalWidth}x${document.images[0].naturalHeight}`));
            }
        } finally {
            await browser.close();
        }
        return shown;
    }

    const expected = names.map((name) => `${name} home 1x1`);

    test('each site\'s pages are stored in the folder of its port', async () => {
        assert.deepEqual(await visitBoth(), expected);
        for (const [index, site] of sites.entries()) {
            const file = path.join(cacheFolder, `127.0.0.1+${site.port}`, 'index.html');
            await waitFor(
                () => fs.existsSync(file) &&
                    fs.readFileSync(file, 'latin1').includes(`${names[index]} home`),
                10000,
                `${file} to hold the ${names[index]} page`,
            );
        }
    });

    test('revisited, each site is answered 304 and shown from its own copy', async () => {
        assert.deepEqual(await visitBoth(), expected);
        for (const site of sites) {
            assert.ok(site.notModified.includes('/'), site.requests.join(', '));
        }
    });

    test('off line, with both servers gone, each site shows its own copy', async () => {
        for (const site of sites) {
            await site.stop();
        }
        pexom.send('offline');
        await pexom.waitForLine('< Offline mode >');
        assert.deepEqual(await visitBoth(), expected);
    });
});

// A WOFF2 file of a TrueType font, as sites serve their fonts: its tables untransformed (the
// format allows it for every table) in one brotli stream.
function woff2Of(sfnt) {
    const count = sfnt.readUInt16BE(4);
    const tables = [];
    for (let index = 0; index < count; ++index) {
        const entry = 12 + 16 * index;
        const offset = sfnt.readUInt32BE(entry + 8);
        tables.push({
            tag: sfnt.toString('latin1', entry, entry + 4),
            data: sfnt.subarray(offset, offset + sfnt.readUInt32BE(entry + 12)),
        });
    }
    const base128 = (value) => {
        const bytes = [value & 0x7f];
        while ((value >>>= 7) > 0) {
            bytes.unshift(0x80 | (value & 0x7f));
        }
        return bytes;
    };
    // The tag written out (63); the null transform is 3 for glyf and loca, 0 for the others.
    const directory = Buffer.from(tables.flatMap(
        ({tag, data}) =>
            [63 | ((tag === 'glyf' || tag === 'loca' ? 3 : 0) << 6),
             ...Buffer.from(tag, 'latin1'),
             ...base128(data.length),
    ]));
    const stream = zlib.brotliCompressSync(
        Buffer.concat(tables.map((table) => table.data)),
        {params: {[zlib.constants.BROTLI_PARAM_QUALITY]: 5}});
    const unpadded = 48 + directory.length + stream.length;
    const padding = Buffer.alloc((4 - (unpadded % 4)) % 4);
    const header = Buffer.alloc(48);
    header.write('wOF2', 0, 'latin1');
    header.writeUInt32BE(sfnt.readUInt32BE(0), 4);
    header.writeUInt32BE(unpadded + padding.length, 8);
    header.writeUInt16BE(count, 12);
    header.writeUInt32BE(
        12 + 16 * count + tables.reduce((size, table) => size + ((table.data.length + 3) & ~3), 0),
        16);
    header.writeUInt32BE(stream.length, 20);
    header.writeUInt16BE(1, 24);
    return Buffer.concat([header, directory, stream, padding]);
}

// Debian's fonts-dejavu-core.
const systemFont = '/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf';

// A page whose style sheets, module script and SVG a browser takes only with their types, a
// WebP picture and a WOFF2 font: visited, then revisited against a server that answers 304,
// then off line, it looks the same each time, and the font comes with its type.
describe('disk cache, the types of a page\'s parts', () => {
    const webp = Buffer.from('UklGRhoAAABXRUJQVlA4TA0AAAAvAAAAEAcQERGIiP4HAA==', 'base64');
    const svg = '<svg xmlns="http://www.w3.org/2000/svg" width="3" height="2"><rect width="3" ' +
        'height="2"/></svg>';
    function part(type, body) {
        return {headers: {'Content-Type': type}, body, notModifiedWhenAsked: true};
    }
    const routes = {
        '/t/page.html': {
            ...html(page(
                'typed',
                '<p id="text">styled</p><img id="svg" src="/t/logo.svg">' +
                    '<img id="webp" src="/t/photo.webp">' +
                    // The same words in the page's font and in its fallback alone: their widths
                    // differ only while the font is in use.
                    '<p><span id="font">pexom keeps fonts</span></p>' +
                    '<p><span id="fallback">pexom keeps fonts</span></p>',
                '<link rel="stylesheet" href="/t/style.css"><link rel="stylesheet" href="/t/theme">' +
                    '<link rel="stylesheet" href="/t/fonts.css">' +
                    '<script type="module" src="/t/app.js?v=2"></script>')),
            notModifiedWhenAsked: true,
        },
        '/t/style.css': part('text/css; charset=utf-8', '#text { color: rgb(1, 2, 3); }'),
        // No extension to tell what it is.
        '/t/theme': part('text/css', '#text { font-style: italic; }'),
        '/t/app.js?v=2': part('text/javascript', 'document.body.dataset.ran = "yes";'),
        '/t/logo.svg': part('image/svg+xml', svg),
        '/t/photo.webp': part('image/webp', webp),
        '/t/fonts.css': part(
            'text/css',
            '@font-face { font-family: Probe; src: url(/t/probe.woff2) format("woff2"); }\n' +
                '#font { font-family: Probe, serif; } #fallback { font-family: serif; }'),
        '/t/probe.woff2': part('font/woff2', woff2Of(fs.readFileSync(systemFont))),
    };
    const expected = {
        color: 'rgb(1, 2, 3)',
        style: 'italic',
        ran: 'yes',
        svg: '3x2',
        webp: '1x1',
        font: 'Probe loaded',
        fontShown: true,
        fontType: 'font/woff2',
    };
    let origin;
    let pexom;
    let cacheFolder;

    before(async () => {
        cacheFolder = makeTempDir('cache');
        origin = await startOrigin(routes);
        pexom = await Pexom.start([`cachedir=${cacheFolder}/`]);
    });

    after(async () => {
        await pexom?.stop();
        await origin?.stop();
        if (pexom) {
            pexom.assertCleanRun();
            removeTempDir(pexom.folder);
        }
        removeTempDir(cacheFolder);
    });

    async function look() {
        const browser = await launchBrowser(pexom.port);
        try {
            const browserPage = await browser.context.newPage();
            let fontType = 'not asked for';
            browserPage.on('response', (response) => {
                if (response.url() === origin.url('/t/probe.woff2')) {
                    fontType = response.headers()['content-type'];
                }
            });
            await browserPage.goto(origin.url('/t/page.html'));
            await browserPage.waitForFunction(
                () => [...document.images].every((image) => image.complete));
            const shown = await browserPage.evaluate(async () => {
                await document.fonts.ready;
                const size = (id) => {
                    const image = document.getElementById(id);
                    return `${image.naturalWidth}x${image.naturalHeight}`;
                };
                const width = (id) => document.getElementById(id).getBoundingClientRect().width;
                const text = getComputedStyle(document.getElementById('text'));
                return {
                    color: text.color,
                    style: text.fontStyle,
                    ran: document.body.dataset.ran ?? 'no',
                    svg: size('svg'),
                    webp: size('webp'),
                    font: [...document.fonts]
                              .map((face) => `${face.family} ${face.status}`)
                              .join(', '),
                    fontShown: width('font') !== width('fallback'),
                };
            });
            return {...shown, fontType};
        } finally {
            await browser.close();
        }
    }

    test('visited, the page shows with every part', async () => {
        assert.deepEqual(await look(), expected);
        for (const name
                 of ['page.html', 'style.css', 'theme', 'app?v=2.js', 'logo.svg', 'photo.webp',
                     'fonts.css', 'probe.woff2']) {
            const file = path.join(cacheFolder, `127.0.0.1+${origin.port}`, 't', name);
            await waitFor(() => fs.existsSync(file), 10000, `${file} to be stored`);
        }
        const font = path.join(cacheFolder, `127.0.0.1+${origin.port}`, 't', 'probe.woff2');
        assert.ok(fs.readFileSync(font).equals(routes['/t/probe.woff2'].body), 'the font as sent');
    });

    test('revisited, every part comes from the cache with its type', async () => {
        const asked = origin.notModified.length;
        assert.deepEqual(await look(), expected);
        assert.ok(origin.notModified.length > asked, origin.requests.join(', '));
    });

    test('off line, the page looks the same', async () => {
        await origin.stop();
        pexom.send('offline');
        await pexom.waitForLine('< Offline mode >');
        assert.deepEqual(await look(), expected);
    });
});

// The mirror keeps the page as the server sent it, and the filter runs on answers from the
// cache too: a br pop-up page visited with the detection on, then shown from the cache (on line
// against a server that answers 304, and off line) with the detection off, and on again.
describe('disk cache keeps the original page', () => {
    const original = Buffer.from(page('br popup', popupScript));
    let origin;
    let cacheFolder;
    let pexom;

    before(async () => {
        cacheFolder = makeTempDir('cache');
        origin = await startOrigin({
            '/popup.html': {...filterRoutes['/br-popup.html'], notModifiedWhenAsked: true},
            '/opened.html': filterRoutes['/opened.html'],
        });
    });

    async function stopPexom() {
        await pexom?.stop();
        if (pexom) {
            pexom.assertCleanRun();
            removeTempDir(pexom.folder);
        }
        pexom = undefined;
    }

    after(async () => {
        await stopPexom();
        await origin?.stop();
        removeTempDir(cacheFolder);
    });

    // pexom on the cache folder with the detection on or off, started afresh.
    async function restart(on) {
        await stopPexom();
        pexom = await Pexom.start(
            [`cachedir=${cacheFolder}/`, `detect_winopen=${on}`, 'check_each_scripts=false']);
    }

    async function withBrowser(run) {
        const browser = await launchBrowser(pexom.port);
        try {
            await run(browser.context);
        } finally {
            await browser.close();
        }
    }

    test(
        'visited with the detection on, the browser gets it neutralised, the mirror the original',
        async () => {
            await restart(true);
            await withBrowser(async (context) => {
                await expectPopup(context, origin.url('/popup.html'), false);
                // The pop-up's own page, for the visits off line.
                const opened = await context.newPage();
                await opened.goto(origin.url('/opened.html'));
                await opened.close();
            });
            const file = path.join(cacheFolder, `127.0.0.1+${origin.port}`, 'popup.html');
            await waitFor(
                () => fs.existsSync(file) && fs.readFileSync(file).equals(original), 10000,
                `${file} to hold the page as the origin sent it`);
        });

    for (const on of [false, true]) {
        test(
            `with the detection ${on ? 'on again' : 'turned off'}, the copy ${
                on ? 'is neutralised again' : 'opens its pop-up'}, on line and off line`,
            async () => {
                await restart(on);
                const asked = origin.notModified.length;
                await withBrowser(
                    (context) => expectPopup(context, origin.url('/popup.html'), !on));
                assert.deepEqual(origin.notModified.slice(asked), ['/popup.html']);
                pexom.send('offline');
                await pexom.waitForLine('< Offline mode >');
                const offlineFrom = pexom.lines.length;
                await withBrowser(
                    (context) => expectPopup(context, origin.url('/popup.html'), !on));
                const fetched = pexom.lines.slice(offlineFrom)
                                    .filter((line) => line.includes('trying to connect to'));
                assert.deepEqual(fetched, []);
            });
    }
});
