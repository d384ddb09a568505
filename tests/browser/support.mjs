// SPDX-License-Identifier: MIT
// The pieces of a browser test: the real pexom binary on a settings file of its own, a loopback
// origin, and Debian's Chromium driven by playwright-core with pexom as its proxy.
import {execFileSync, spawn} from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import https from 'node:https';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import {chromium} from 'playwright-core';

// Kills the process pid when this test process ends in any way, even killed or failing in
// the test runner's own exit handler: a shell that waits on a pipe from us, which only our
// end closes. Returns the guard, to be killed once the process has ended normally.
function guardAgainstOrphan(pid) {
    const guard = spawn('sh', ['-c', 'read -r _; kill -KILL "$0" 2>/dev/null', String(pid)], {
        stdio: ['pipe', 'ignore', 'ignore'],
    });
    guard.stdin.on('error', () => {});
    guard.unref();
    guard.stdin.unref();
    return guard;
}

export function makeTempDir(label) {
    return fs.mkdtempSync(path.join(os.tmpdir(), `pexom-browser-${label}-`));
}

export function removeTempDir(folder) { fs.rmSync(folder, {recursive: true, force: true}); }

// Resolves with the value of check() once it is truthy; rejects after `within` ms.
export async function waitFor(check, within, what) {
    const deadline = Date.now() + within;
    for (;;) {
        const value = await check();
        if (value) {
            return value;
        }
        if (Date.now() > deadline) {
            throw new Error(`timed out after ${within} ms waiting for ${what}`);
        }
        await new Promise((resolve) => setTimeout(resolve, 50));
    }
}

function withTimeout(promise, within, what) {
    let timer;
    const timeout = new Promise((resolve, reject) => {
        timer =
            setTimeout(() => reject(new Error(`timed out after ${within} ms: ${what}`)), within);
    });
    return Promise.race([promise, timeout]).finally(() => clearTimeout(timer));
}

function portIsFree(port) {
    return new Promise((resolve) => {
        const probe = net.createServer();
        probe.once('error', () => resolve(false));
        probe.listen(
            {port, host: '0.0.0.0', exclusive: true}, () => probe.close(() => resolve(true)));
    });
}

// Below the kernel's ephemeral range, so that no outgoing connection of a parallel test is
// given the port before pexom binds it; at random, so that parallel tests seldom collide.
export async function freePort() {
    for (let attempt = 0; attempt < 100; ++attempt) {
        const port = 20000 + Math.floor(Math.random() * 12000);
        if (await portIsFree(port)) {
            return port;
        }
    }
    throw new Error('no free port between 20000 and 32000');
}

// The chromium of a setting (PEXOM_CHROMIUM), else the first on PATH.
export function findChromium() {
    if (process.env.PEXOM_CHROMIUM) {
        return process.env.PEXOM_CHROMIUM;
    }
    for (const folder of (process.env.PATH || '').split(path.delimiter)) {
        for (const name of ['chromium', 'chromium-browser']) {
            const candidate = path.join(folder, name);
            try {
                fs.accessSync(candidate, fs.constants.X_OK);
                return candidate;
            } catch {
                // not in this folder
            }
        }
    }
    throw new Error('chromium is not on PATH (scripts/bootstrap installs it)');
}

// A loopback origin. routes maps a path to { status, headers, body, notModifiedWhenAsked };
// every request is recorded as "METHOD path" in `requests`. A route notModifiedWhenAsked
// answers 304 to any request with If-Modified-Since, whatever its date, as a server that
// honours dates would answer its own copy's date; those requests are recorded in `notModified`.
// With tls ({key, cert, host}) it speaks HTTPS and its URLs name that host.
export async function startOrigin(routes, tls = null) {
    const requests = [];
    const notModified = [];
    const handle = (request, response) => {
        requests.push(`${request.method} ${request.url}`);
        const route = routes[request.url];
        if (!route) {
            response.writeHead(404, {'Content-Type': 'text/plain', 'Content-Length': '9'});
            response.end('not found');
            return;
        }
        if (route.notModifiedWhenAsked && request.headers['if-modified-since']) {
            notModified.push(request.url);
            response.writeHead(304);
            response.end();
            return;
        }
        response.writeHead(route.status || 200, route.headers);
        response.end(route.body);
    };
    const server = tls ? https.createServer({key: tls.key, cert: tls.cert}, handle) :
                         http.createServer(handle);
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    const port = server.address().port;
    const base = tls ? `https://${tls.host}:${port}` : `http://127.0.0.1:${port}`;
    return {
        port,
        requests,
        notModified,
        url: (urlPath) => `${base}${urlPath}`,
        async stop() {
            server.closeAllConnections();
            await new Promise((resolve) => server.close(resolve));
        },
    };
}

// The pexom binary under test, started with --headless on "pexom.ini" in a fresh folder.
export class Pexom {
    static binary() {
        const binary = process.env.PEXOM_BINARY;
        if (!binary) {
            throw new Error('PEXOM_BINARY names no pexom binary');
        }
        return binary;
    }

    // settings: the lines of section [general] but the port; files: more files of the folder;
    // env: variables added to pexom's environment.
    static async start(settings, files = {}, env = {}) {
        // A parallel test may bind the free port first; pexom then says so and ends.
        for (let attempt = 1;; ++attempt) {
            const pexom = new Pexom(await freePort(), settings, files, env);
            try {
                await pexom.waitForLine('pexom is active.', 15000);
                return pexom;
            } catch (error) {
                const taken = pexom.lines.some((line) => line.includes('is not available'));
                await pexom.stop();
                removeTempDir(pexom.folder);
                if (!taken || attempt === 3) {
                    throw new Error(`${error.message}\npexom wrote:\n${pexom.output()}`);
                }
            }
        }
    }

    constructor(port, settings, files, env) {
        this.port = port;
        this.folder = makeTempDir('pexom');
        this.settingsPath = path.join(this.folder, 'pexom.ini');
        fs.writeFileSync(this.settingsPath, `[general]\nport=${port}\n${settings.join('\n')}\n`);
        for (const [name, content] of Object.entries(files)) {
            fs.writeFileSync(path.join(this.folder, name), content);
        }
        this.lines = [];
        this.stderr = '';
        this.expectedErrors = [];
        let partial = '';
        this.child = spawn(Pexom.binary(), ['--headless', this.settingsPath], {
            cwd: this.folder,
            env: {...process.env, ...env},
            stdio: ['pipe', 'pipe', 'pipe'],
        });
        const guard = this.child.pid === undefined ? null : guardAgainstOrphan(this.child.pid);
        this.exited = new Promise((resolve) => {
            this.child.once('error', (error) => {
                this.stderr += `${error.message}\n`;
                resolve({code: null, signal: null});
            });
            this.child.once('exit', (code, signal) => {
                guard?.kill('SIGKILL');
                resolve({code, signal});
            });
        });
        this.child.stdout.setEncoding('latin1');
        this.child.stdout.on('data', (text) => {
            const pieces = (partial + text).split('\n');
            partial = pieces.pop();
            this.lines.push(...pieces.map((line) => line.replace(/\r$/, '')));
        });
        this.child.stderr.setEncoding('latin1');
        this.child.stderr.on('data', (text) => {
            this.stderr += text;
        });
        // A closed pipe (pexom already gone) must not end the test process.
        this.child.stdin.on('error', () => {});
    }

    waitForLine(text, within = 10000) {
        return waitFor(
            () => this.lines.some((line) => line.includes(text)), within, `pexom to log "${text}"`);
    }

    countLines(text) { return this.lines.filter((line) => line.includes(text)).length; }

    // A console command on standard input, as the user types it.
    send(command) { this.child.stdin.write(`${command}\n`); }

    expectErrorLine(text) { this.expectedErrors.push(text); }

    unexpectedErrorLines() {
        return this.lines.filter(
            (line) =>
                line.includes('ERROR') && !this.expectedErrors.some((text) => line.includes(text)),
        );
    }

    // The hosts pexom was asked to reach, loopback origins and anything else.
    requestedHosts() {
        const hosts = new Set();
        for (const line of this.lines) {
            const found =
                /(?:HTTPS: |trying to connect to |(?:GET|POST|HEAD) http:\/\/)([^\s/:]+)/.exec(
                    line);
            if (found) {
                hosts.add(found[1].replace(/\.+$/, ''));
            }
        }
        return [...hosts];
    }

    // Fails, with everything pexom wrote, on an ERROR line that no test declared, and on a
    // request for anything but the loopback origins (the browser must not send pexom out).
    assertCleanRun(loopbackNames = []) {
        const unexpected = this.unexpectedErrorLines();
        const outside = this.requestedHosts().filter(
            (host) => host !== '127.0.0.1' && !loopbackNames.includes(host));
        if (unexpected.length > 0 || outside.length > 0) {
            const found = `errors: [${unexpected.join('; ')}], hosts: [${outside.join(', ')}]`;
            throw new Error(`pexom logged ${found}\nall it wrote:\n${this.output()}`);
        }
    }

    output() { return `${this.lines.join('\n')}\n${this.stderr}`; }

    // SIGTERM ends pexom at once; SIGKILL when it does not end within 10 s.
    async stop() {
        if (this.child.exitCode === null && this.child.signalCode === null) {
            this.child.kill('SIGTERM');
            try {
                await withTimeout(this.exited, 10000, 'pexom to end after SIGTERM');
            } catch {
                this.child.kill('SIGKILL');
            }
        }
        return this.exited;
    }
}

// Hosts that Chromium asks by itself (network time, on-demand components, accounts).
const chromiumHomeHosts = ['*.google.com', '*.googleapis.com', '*.gvt1.com', '*.gstatic.com'];

// Chromium with pexom as its proxy for every origin, loopback ones included, and a fresh
// profile; home, when given, holds the certificate database it trusts. Returns
// { context, close }.
export async function launchBrowser(proxyPort, home = null) {
    const profile = makeTempDir('profile');
    // Users are not root, and their Chromium keeps its sandbox; as root it will not start with it.
    const isRoot = process.getuid?.() === 0;
    const context = await withTimeout(
        chromium.launchPersistentContext(profile, {
            executablePath: findChromium(),
            headless: true,
            chromiumSandbox: !isRoot,
            ...(home ? {env: {...process.env, HOME: home}} : {}),
            timeout: 30000,
            args: [
                `--proxy-server=127.0.0.1:${proxyPort}`,
                // Loopback goes through pexom too. Chromium's own calls home, which no flag turns
                // off, go direct instead and fail at once, without a name look-up, rather than
                // sending pexom out to the network.
                `--proxy-bypass-list=<-loopback>;${chromiumHomeHosts.join(';')}`,
                '--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1',
                '--headless',
                '--disable-gpu',
                '--disable-quic',
                '--no-first-run',
                '--disable-background-networking',
                '--disable-component-update',
                '--disable-sync',
            ],
        }),
        40000,
        'chromium to start',
    );
    context.setDefaultTimeout(15000);
    context.setDefaultNavigationTimeout(15000);
    return {
        context,
        async close() {
            await withTimeout(context.close(), 15000, 'chromium to close').catch(() => {});
            removeTempDir(profile);
        },
    };
}

// A certificate authority of the test's own and a server certificate it issued for host, made
// with the openssl command: { caFile, key, cert }.
export function makeTestCertificates(folder, host) {
    const file = (name) => path.join(folder, name);
    const openssl = (...args) =>
        execFileSync('openssl', args, {stdio: ['ignore', 'ignore', 'pipe']});
    const ec = ['-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:P-256', '-nodes'];
    openssl(
        'req', '-x509', ...ec, '-keyout', file('ca.key'), '-out', file('ca.pem'), '-days', '2',
        '-subj', '/CN=pexom browser test CA', '-addext', 'basicConstraints=critical,CA:TRUE',
        '-addext', 'keyUsage=critical,keyCertSign,cRLSign');
    openssl(
        'req', ...ec, '-keyout', file('site.key'), '-out', file('site.csr'), '-subj',
        `/CN=${host}`);
    fs.writeFileSync(file('site.ext'), `subjectAltName=DNS:${host}\nextendedKeyUsage=serverAuth\n`);
    openssl(
        'x509', '-req', '-in', file('site.csr'), '-CA', file('ca.pem'), '-CAkey', file('ca.key'),
        '-CAcreateserial', '-days', '2', '-extfile', file('site.ext'), '-out', file('site.pem'));
    return {
        caFile: file('ca.pem'),
        key: fs.readFileSync(file('site.key')),
        cert: fs.readFileSync(file('site.pem')),
    };
}
