// SPDX-License-Identifier: MIT
// Headless Chromium on an HTTPS page through pexom with inspection on: a browser that trusts
// pexom's CA gets the page neutralised, mirrored and, off line, from the mirror; one that does
// not shows a certificate error.
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import {after, before, describe, test} from 'node:test';

import {launchBrowser, makeTempDir, makeTestCertificates, Pexom, removeTempDir, startOrigin, waitFor,} from './support.mjs';

setTimeout(() => {
    console.error('HTTPS browser test: still running after 100 s, stopped');
    process.exit(1);
}, 100000).unref();

// Inspection is only for names, never for IP literals; this one is the machine itself.
const host = 'localhost';

// The call's result lands in the title: a neutralised window.open leaves the number 1.
const securePage = Buffer.from(`<!DOCTYPE html>
<html><head><title>secure</title><link rel="icon" href="data:,"></head><body>
<script>
var opened = window.open("/opened.html", "_blank");
document.title = typeof opened;
</script>
</body></html>
`);

function filesUnder(folder) {
    return fs.readdirSync(folder, {recursive: true})
        .map((name) => path.join(folder, name))
        .filter((file) => fs.statSync(file).isFile());
}

describe('HTTPS inspected in a real browser', () => {
    let folder;
    let cacheFolder;
    let origin;
    let pexom;
    let environment;

    before(async () => {
        folder = makeTempDir('https');
        cacheFolder = makeTempDir('cache');
        const certificates = makeTestCertificates(folder, host);
        origin = await startOrigin(
            {
                '/secure.html': {
                    headers: {
                        'Content-Type': 'text/html',
                        'Content-Length': String(securePage.length),
                    },
                    body: securePage,
                },
            },
            {key: certificates.key, cert: certificates.cert, host});
        const home = path.join(folder, 'home');
        fs.mkdirSync(home, {mode: 0o700});
        environment = {
            HOME: home,
            XDG_DATA_HOME: path.join(home, '.local', 'share'),
            SSL_CERT_FILE: certificates.caFile,
        };
        // pexom's own command makes its CA and adds it to this home's certificate database.
        execFileSync(Pexom.binary(), ['--install-ca'], {
            env: {...process.env, ...environment},
            stdio: ['ignore', 'ignore', 'pipe'],
        });
        pexom = await Pexom.start(
            [
                'inspect_https=true', 'detect_winopen=true', 'check_each_scripts=false',
                `cachedir=${cacheFolder}/`
            ],
            {}, environment);
    });

    after(async () => {
        await pexom?.stop();
        await origin?.stop();
        if (pexom) {
            pexom.assertCleanRun([host]);
            removeTempDir(pexom.folder);
        }
        removeTempDir(cacheFolder);
        removeTempDir(folder);
    });

    async function visit(home) {
        const browser = await launchBrowser(pexom.port, home);
        try {
            const browserPage = await browser.context.newPage();
            const response = await browserPage.goto(origin.url('/secure.html'));
            await browserPage.waitForFunction(
                () => document.title === 'object' || document.title === 'number');
            return {
                title: await browserPage.title(),
                issuer: (await response.securityDetails())?.issuer ?? '',
            };
        } finally {
            await browser.close();
        }
    }

    test(
        'trusting pexom\'s CA, the page is neutralised under pexom\'s leaf and mirrored',
        async () => {
            const shown = await visit(environment.HOME);
            assert.equal(shown.title, 'number');
            assert.match(shown.issuer, /^pexom local CA/);
            const stored = await waitFor(
                () => filesUnder(cacheFolder).find((file) => file.endsWith('secure.html')), 10000,
                'the page in the HTTPS mirror');
            assert.ok(fs.readFileSync(stored, 'latin1').includes('<title>secure</title>'));
            assert.equal(fs.statSync(stored).mode & 0o777, 0o600, stored);
            await pexom.waitForLine(`https://${host}:${origin.port}/secure.html`);
        });

    test('off line, with the server gone, the page comes from the mirror', async () => {
        // A handshake the browser breaks off (a connection it no longer needs as it closes)
        // counts as a refusal of pexom's leaf, and the host would be tunnelled from then on.
        assert.equal(pexom.countLines('tunnelled from now on'), 0, pexom.output());
        await origin.stop();
        pexom.send('offline');
        await pexom.waitForLine('< Offline mode >');
        const asked = origin.requests.length;
        const shown = await visit(environment.HOME);
        assert.equal(shown.title, 'number');
        assert.equal(origin.requests.length, asked);
    });

    test('without pexom\'s CA, the browser shows a certificate error', async () => {
        const strangerHome = makeTempDir('stranger');
        try {
            await assert.rejects(visit(strangerHome), /ERR_CERT_AUTHORITY_INVALID/);
        } finally {
            removeTempDir(strangerHome);
        }
    });
});
