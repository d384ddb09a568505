#!/usr/bin/env python3
"""pexom beside the origin server (and, on request, other proxies) on loopback.

Starts its own origin (nginx with sendfile) on content it generates in a temporary folder,
pexom (three instances: plain relay, all filters on, with a cache folder) on settings files it
writes there, measures with wrk and curl, prints a table of ratios to the origin served directly
in the same run, and writes it as markdown and JSON. Every figure is the median of interleaved
runs whose target order rotates each repeat. Every process it starts is stopped by its PID.

    python3 bench/bench.py --pexom build/pexom [--peers] [--quick]

HTTPS: the origin also serves its files over TLS on a certificate of the bench's own CA, which
pexom trusts through SSL_CERT_FILE; pexom inspects with a CA it makes in the bench's folder.
The HTTPS rows are measured with bench/https_load (built beside pexom), curl for 100 MiB.

Python 3 standard library only; tools: nginx, wrk, curl, openssl (and tinyproxy, squid, privoxy,
haproxy, mitmproxy with --peers), as `scripts/bootstrap bench [peers]` installs them; a missing
HTTPS peer is said and skipped.
"""

import argparse
import datetime
import hashlib
import json
import os
import platform
import random
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

LOOP = "127.0.0.1"
MIB = 1024 * 1024
# name -> size; the .bin files are relayed (kind of a page, not cacheable as binary), the .zip
# files are of a binary kind, which a cache answers without asking the server.
FILES = {"1k.bin": 1024, "64k.bin": 64 * 1024, "100m.bin": 100 * MIB,
         "hit-1k.zip": 1024, "hit-64k.zip": 64 * 1024}
PAGE = "page.html"
PAGE_SIZE = 48 * 1024
# Cache hits on many URLs: this many 1 KiB files of a binary kind, each its own cache file.
MANY = 256
MANY_PATTERN = "many/%03d.zip"


def log(text):
    print(f"[{time.strftime('%H:%M:%S')}] {text}", file=sys.stderr, flush=True)


def median(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


def ratio(value, base):
    if value is None or not base:
        return None
    return value / base


def free_port():
    """A free port below the ephemeral range, where the runs' own outgoing connections (tens of
    thousands with a fresh connection per request) never take it."""
    for _ in range(200):
        port = random.randrange(20000, 32000)
        with socket.socket() as s:
            try:
                s.bind((LOOP, port))
                return port
            except OSError:
                continue
    with socket.socket() as s:
        s.bind((LOOP, 0))
        return s.getsockname()[1]


def wait_port(port, process, within=20.0):
    end = time.monotonic() + within
    while time.monotonic() < end:
        if process.poll() is not None:
            return False
        try:
            with socket.create_connection((LOOP, port), timeout=0.5):
                return True
        except OSError:
            time.sleep(0.05)
    return False


def clean_env():
    env = {k: v for k, v in os.environ.items() if not k.lower().endswith("_proxy")}
    env["LC_ALL"] = "C"
    return env


ENV = clean_env()


# ------------------------------------------------------------------------------ content


def make_page(origin):
    """A 48 KiB page with everything the script filter looks for."""
    rnd = random.Random(12)
    words = ("cache proxy page window script object refresh banner image link text the of and "
             "to in for with on as by at from").split()

    def sentence(n):
        return " ".join(rnd.choice(words) for _ in range(n)).capitalize() + "."

    head = (f"<!DOCTYPE html>\n<html>\n<head>\n<title>bench page</title>\n"
            f"<meta http-equiv=\"refresh\" content=\"30; URL=http://{origin}/next.html\">\n"
            "<script type=\"text/javascript\">\n"
            "function ad(u) { window.open(u, 'ad', 'width=468,height=60'); }\n"
            "function place() { window.moveTo(0, 0); window.resizeTo(800, 600); }\n"
            "</script>\n</head>\n<body onload=\"place(); ad('/ad.html')\">\n")
    parts = [head]
    tail = "</body>\n</html>\n"
    i = 0
    while True:
        i += 1
        block = f"<h2>Part {i}</h2>\n<p>{sentence(50)} <a href=\"/doc/{i}.html\">more</a></p>\n"
        if i % 3 == 0:
            block += f"<script>if (document.cookie == 'x') {{ window.open('/pop{i}.html'); }}</script>\n"
        if i % 4 == 0:
            block += (f"<object classid=\"clsid:D27CDB6E-AE6D-11CF-96B8-44455354{i:04d}\" "
                      f"width=\"120\" height=\"60\"><param name=\"movie\" value=\"/m{i}.swf\"></object>\n")
        if i % 5 == 0:
            block += f"<meta http-equiv=\"refresh\" content=\"60;url=/later{i}.html\">\n"
        if sum(map(len, parts)) + len(block) + len(tail) > PAGE_SIZE:
            break
        parts.append(block)
    text = "".join(parts)
    text += "<!--" + "-" * (PAGE_SIZE - len(text) - len(tail) - 8) + "-->\n" + tail
    data = text.encode()
    assert len(data) == PAGE_SIZE, len(data)
    return data


def make_content(www, origin):
    os.makedirs(www)
    for name, size in FILES.items():
        rnd = random.Random(name)
        with open(os.path.join(www, name), "wb") as f:
            left = size
            while left:
                piece = min(left, 4 * MIB)
                f.write(rnd.randbytes(piece))
                left -= piece
    with open(os.path.join(www, PAGE), "wb") as f:
        f.write(make_page(origin))
    os.makedirs(os.path.join(www, "many"))
    for i in range(MANY):
        with open(os.path.join(www, MANY_PATTERN % i), "wb") as f:
            f.write(random.Random(i).randbytes(1024))
    digests = {}
    for i in range(MANY):
        os.chmod(os.path.join(www, MANY_PATTERN % i), 0o644)
    for name in os.listdir(www):
        path = os.path.join(www, name)
        if os.path.isdir(path):
            os.chmod(path, 0o755)
            continue
        os.chmod(path, 0o644)
        if os.path.getsize(path) <= MIB:
            with open(path, "rb") as f:
                digests[name] = hashlib.sha256(f.read()).hexdigest()
    return digests


# ------------------------------------------------------------------------------ TLS files


def openssl(*argv):
    subprocess.run(["openssl", *argv], check=True, capture_output=True, env=ENV, timeout=60)


P256 = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]


def make_ca(folder, name, key_kind=P256):
    """A CA of the bench's own, made for this run, P-256 unless asked: (certificate, key)."""
    os.makedirs(folder, exist_ok=True)
    cert, key = os.path.join(folder, "ca.pem"), os.path.join(folder, "ca.key")
    openssl("req", "-x509", *key_kind, "-subj", f"/CN={name}", "-days", "2", "-keyout", key,
            "-out", cert, "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    return cert, key


def make_tls_files(folder):
    """The origin's CA and its certificate for localhost and every *.bench.test name (the hosts
    of the first-connection row); the CA's file, for SSL_CERT_FILE and the clients."""
    ca, ca_key = make_ca(folder, "pexom bench origin CA")
    key, request, cert = (os.path.join(folder, n) for n in ("origin.key", "origin.csr", "origin.pem"))
    extensions = os.path.join(folder, "origin.ext")
    with open(extensions, "w") as f:
        f.write("subjectAltName=DNS:localhost,DNS:*.bench.test\nbasicConstraints=CA:FALSE\n"
                "keyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\n")
    openssl("req", *P256, "-subj", "/CN=localhost", "-keyout", key, "-out", request)
    openssl("x509", "-req", "-in", request, "-CA", ca, "-CAkey", ca_key, "-set_serial",
            "0x" + os.urandom(15).hex(), "-days", "2", "-extfile", extensions, "-out", cert)
    os.makedirs(os.path.join(folder, "no-certificates"))
    for name in os.listdir(folder):
        os.chmod(os.path.join(folder, name), 0o755 if name == "no-certificates" else 0o644)
    os.chmod(folder, 0o755)
    return ca


class HostMapper(threading.Thread):
    """A CONNECT relay that sends every host to the one TLS origin, so that pexom (through it as
    its relay proxy) meets host names it has never seen, each needing a leaf of its own."""

    def __init__(self, target_port):
        super().__init__(daemon=True)
        self.target_port = target_port
        self.listener = socket.socket()
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind((LOOP, 0))
        self.listener.listen(256)
        self.port = self.listener.getsockname()[1]
        self.stopping = False

    def run(self):
        while not self.stopping:
            try:
                client, _ = self.listener.accept()
            except OSError:
                return
            threading.Thread(target=self.serve, args=(client,), daemon=True).start()

    def serve(self, client):
        try:
            head = b""
            while b"\r\n\r\n" not in head and len(head) < 8192:
                piece = client.recv(4096)
                if not piece:
                    return
                head += piece
            server = socket.create_connection((LOOP, self.target_port))
            for s in (client, server):
                s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            client.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
            rest = head.split(b"\r\n\r\n", 1)[1]
            if rest:
                server.sendall(rest)
            threading.Thread(target=self.pump, args=(server, client), daemon=True).start()
            self.pump(client, server)
        except OSError:
            pass
        finally:
            client.close()

    @staticmethod
    def pump(source, sink):
        try:
            while True:
                data = source.recv(65536)
                if not data:
                    break
                sink.sendall(data)
        except OSError:
            pass
        finally:
            try:
                sink.shutdown(socket.SHUT_WR)
            except OSError:
                pass

    def stop(self):
        self.stopping = True
        self.listener.close()


# ------------------------------------------------------------------------------ processes


class Daemon:
    """A server process in the foreground, stopped by its PID (and its children by theirs)."""

    def __init__(self, name, argv, port, folder, cwd=None, env=None):
        self.name, self.argv, self.port = name, argv, port
        self.env = env or ENV
        self.logfile = os.path.join(folder, f"{name}.out")
        self.cwd = cwd
        self.proc = None
        self.known = set()

    def start(self):
        with open(self.logfile, "ab") as out:
            self.proc = subprocess.Popen(self.argv, stdout=out, stderr=subprocess.STDOUT,
                                         stdin=subprocess.DEVNULL, cwd=self.cwd, env=self.env)
        if not wait_port(self.port, self.proc):
            self.stop()
            raise RuntimeError(f"{self.name} did not listen on {self.port}; its output:\n"
                               + self.output()[-1500:])
        time.sleep(0.2)
        self.tree()
        return self

    def output(self):
        try:
            with open(self.logfile, errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    def tree(self):
        """The PIDs of the process and its descendants (nginx and squid fork helpers)."""
        if not self.proc:
            return []
        parents = {}
        for entry in os.listdir("/proc"):
            if entry.isdigit():
                try:
                    with open(f"/proc/{entry}/stat") as f:
                        stat = f.read()
                    parents.setdefault(int(stat[stat.rindex(")") + 2:].split()[1]), []).append(int(entry))
                except (OSError, ValueError):
                    pass
        found, todo = [], [self.proc.pid]
        while todo:
            pid = todo.pop()
            found.append(pid)
            todo.extend(parents.get(pid, []))
        self.known.update(found)
        return found

    def stop(self):
        if not self.proc:
            return
        self.tree()
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                log(f"{self.name} (pid {self.proc.pid}) outlived SIGTERM: SIGKILL")
                self.proc.kill()
                self.proc.wait(5)
        # Helpers that outlived their parent, by the PIDs seen while it ran.
        deadline = time.monotonic() + 3
        for pid in sorted(self.known - {self.proc.pid}):
            while os.path.exists(f"/proc/{pid}") and time.monotonic() < deadline:
                time.sleep(0.05)
            if os.path.exists(f"/proc/{pid}"):
                try:
                    with open(f"/proc/{pid}/stat") as f:
                        stat = f.read()
                    if stat.split()[2] != "Z":
                        log(f"ending {self.name} helper pid {pid}")
                        os.kill(pid, signal.SIGKILL)
                except (OSError, ProcessLookupError):
                    pass
        self.proc = None


def rss_kib(pids):
    total = 0
    for pid in pids:
        try:
            with open(f"/proc/{pid}/status") as f:
                for line in f:
                    if line.startswith("VmRSS:"):
                        total += int(line.split()[1])
        except OSError:
            pass
    return total


class RssSampler(threading.Thread):
    def __init__(self, daemon):
        super().__init__(daemon=True)
        self.pids = daemon.tree()
        self.peak = 0
        self.done = threading.Event()

    def run(self):
        while not self.done.is_set():
            self.peak = max(self.peak, rss_kib(self.pids))
            self.done.wait(0.05)

    def finish(self):
        self.done.set()
        self.join(2)
        return max(self.peak, rss_kib(self.pids))


# ------------------------------------------------------------------------------ configurations


def nginx_conf(work, port, tls_port):
    return f"""daemon off;
master_process on;
worker_processes 4;
pid {work}/nginx.pid;
error_log {work}/nginx-error.log warn;
events {{ worker_connections 4096; }}
http {{
    access_log off;
    sendfile on;
    tcp_nodelay on;
    keepalive_timeout 120s;
    keepalive_requests 100000000;
    open_file_cache max=64 inactive=600s;
    client_body_temp_path {work}/nginx-tmp/body;
    proxy_temp_path {work}/nginx-tmp/proxy;
    fastcgi_temp_path {work}/nginx-tmp/fastcgi;
    uwsgi_temp_path {work}/nginx-tmp/uwsgi;
    scgi_temp_path {work}/nginx-tmp/scgi;
    types {{ text/html html; application/zip zip; application/octet-stream bin; }}
    server {{
        listen {LOOP}:{port} backlog=4096;
        root {work}/www;
        # The cached files are logged, so that a hit served from a proxy's cache can be told
        # from one it fetched again.
        location /hit- {{
            access_log {work}/origin-hits.log;
            expires 1h;
        }}
        location /many/ {{
            access_log {work}/origin-hits.log;
            expires 1h;
        }}
    }}
    server {{
        listen {LOOP}:{tls_port} ssl backlog=4096;
        root {work}/www;
        ssl_certificate {work}/tls/origin.pem;
        ssl_certificate_key {work}/tls/origin.key;
        ssl_protocols TLSv1.2 TLSv1.3;
    }}
}}
"""


def pexom_ini(port, extra):
    return "[general]\n" + f"port={port}\nlogfile=false\naccess_control=localhost\n" + extra


PEXOM_VARIANTS = {
    # name -> (settings lines, what it is)
    "pexom": ("", "relay only: no cache folder, no filter"),
    "pexom-filter": ("detect_activex=true\ndetect_winopen=true\ndetect_refreshurl=true\n"
                     "fixer=true\ncheck_each_scripts=false\n",
                     "all detections and fixer on, no questions"),
    "pexom-cache": ("cachedir={cache}/\n", "cache folder set"),
}


def tinyproxy_conf(work, port):
    return f"""Port {port}
Listen {LOOP}
Allow {LOOP}
Timeout 600
MaxClients 512
LogLevel Error
"""


def squid_conf(folder, port, cache):
    # Started by root, it must drop to a user of its own (Debian's package makes "proxy").
    user = "cache_effective_user proxy\n" if os.getuid() == 0 else ""
    conf = f"""http_port {LOOP}:{port}
visible_hostname bench-squid
{user}pid_filename {folder}/squid.pid
cache_log {folder}/cache.log
access_log none
cache_store_log none
coredump_dir {folder}
pinger_enable off
icp_port 0
htcp_port 0
dns_nameservers {LOOP}
shutdown_lifetime 1 seconds
max_filedescriptors 8192
http_access allow localhost
http_access deny all
"""
    if cache:
        return conf + "cache_mem 64 MB\nmaximum_object_size_in_memory 1 MB\n"
    return conf + "cache deny all\ncache_mem 8 MB\n"


def privoxy_conf(folder, port, filters):
    conf = f"""listen-address {LOOP}:{port}
logdir {folder}
toggle 1
enable-remote-toggle 0
enable-edit-actions 0
buffer-limit 4096
keep-alive-timeout 300
socket-timeout 300
max-client-connections 512
"""
    if filters:
        # Debian's own action and filter files, as a user of the package has them.
        return conf + ("confdir /etc/privoxy\ntempldir /etc/privoxy/templates\n"
                       "actionsfile match-all.action\nactionsfile default.action\n"
                       "actionsfile user.action\nfilterfile default.filter\nfilterfile user.filter\n")
    with open(os.path.join(folder, "pass.action"), "w") as f:
        f.write("{+limit-connect{1-65535}}\n/\n")
    return conf + f"confdir {folder}\ntempldir /etc/privoxy/templates\nactionsfile pass.action\n"


def nginx_relay_conf(work, port, origin_port):
    """nginx in front of the one origin, its server connections kept: not a forward proxy, but
    what relaying a request costs a well-built event-driven server."""
    return f"""daemon off;
master_process on;
worker_processes 4;
pid {work}/nginx-relay.pid;
error_log {work}/nginx-relay-error.log warn;
events {{ worker_connections 8192; }}
http {{
    access_log off;
    tcp_nodelay on;
    keepalive_timeout 120s;
    keepalive_requests 10000000;
    client_body_temp_path {work}/nginx-relay-tmp/body;
    proxy_temp_path {work}/nginx-relay-tmp/proxy;
    fastcgi_temp_path {work}/nginx-relay-tmp/fastcgi;
    uwsgi_temp_path {work}/nginx-relay-tmp/uwsgi;
    scgi_temp_path {work}/nginx-relay-tmp/scgi;
    upstream origin {{ server {LOOP}:{origin_port}; keepalive 256; keepalive_requests 10000000; }}
    server {{
        listen {LOOP}:{port} backlog=4096;
        location / {{
            proxy_pass http://origin;
            proxy_http_version 1.1;
            proxy_set_header Connection "";
            proxy_buffering off;
        }}
    }}
}}
"""


def haproxy_conf(port, origin_port):
    return f"""global
    nbthread 4
    maxconn 4000
defaults
    mode http
    timeout connect 5s
    timeout client 120s
    timeout server 120s
    timeout http-keep-alive 120s
    option http-keep-alive
frontend bench
    bind {LOOP}:{port}
    default_backend origin
backend origin
    http-reuse always
    server o {LOOP}:{origin_port}
"""


def squid_bump_conf(folder, port, ca_cert, ca_key, bench_ca):
    """Squid (squid-openssl) bumping every CONNECT with certificates of its own CA, verifying
    the servers against the bench's CA."""
    conf = squid_conf(folder, port, False).replace(
        f"http_port {LOOP}:{port}\n",
        f"http_port {LOOP}:{port} ssl-bump tls-cert={ca_cert} tls-key={ca_key} "
        "generate-host-certificates=on dynamic_cert_mem_cache_size=4MB\n")
    return conf + f"""sslcrtd_program /usr/lib/squid/security_file_certgen -s {folder}/ssl_db -M 4MB
sslcrtd_children 8 startup=2 idle=1
acl step1 at_step SslBump1
ssl_bump peek step1
ssl_bump bump all
tls_outgoing_options cafile={bench_ca}
"""


def privoxy_inspect_conf(folder, port, bench_ca):
    """Privoxy with its https-inspection action on every site, its CA in folder/ca."""
    with open(os.path.join(folder, "inspect.action"), "w") as f:
        f.write("{+https-inspection +limit-connect{1-65535}}\n/\n")
    return f"""listen-address {LOOP}:{port}
confdir {folder}
templdir /etc/privoxy/templates
logdir {folder}
actionsfile inspect.action
toggle 1
enable-remote-toggle 0
enable-edit-actions 0
buffer-limit 4096
keep-alive-timeout 300
socket-timeout 300
max-client-connections 512
ca-directory {folder}/ca
ca-cert-file ca.pem
ca-key-file ca.key
certificate-directory {folder}/certs
trusted-cas-file {bench_ca}
"""


# ------------------------------------------------------------------------------ measuring

WRK_SCRIPT = r"""
wrk.method = "GET"
wrk.path = os.getenv("BENCH_PATH")
wrk.headers["Host"] = os.getenv("BENCH_HOST")
if os.getenv("BENCH_CLOSE") == "1" then
  wrk.headers["Connection"] = "close"
end
-- Many URLs: BENCH_PATH is a pattern, each request the next of BENCH_MANY paths.
local many = tonumber(os.getenv("BENCH_MANY") or "0")
local counter = 0
if many > 0 then
  request = function()
    counter = counter + 1
    return wrk.format(nil, string.format(wrk.path, counter % many))
  end
end
function done(summary, latency, requests)
  local e = summary.errors
  io.write(string.format('BENCHJSON {"requests":%d,"duration_us":%d,"bytes":%d,' ..
    '"errors":%d,"status_errors":%d,"p50_us":%d,"p99_us":%d}\n',
    summary.requests, summary.duration, summary.bytes,
    e.connect + e.read + e.write + e.timeout, e.status,
    latency:percentile(50), latency:percentile(99)))
end
"""


class Target:
    def __init__(self, name, port, note, daemon=None, tunnels=True, ca=None):
        self.name, self.port, self.note, self.daemon = name, port, note, daemon
        self.tunnels = tunnels  # answers CONNECT
        self.ca = ca  # HTTPS: the CA a client trusts through it

    @property
    def proxy(self):
        return self.port is not None


# A cell: what wrk measures. conns, file, close (Connection: close), targets role.
CELLS = {
    "ka-1k-c1": dict(conns=1, file="1k.bin", close=False, role="relay"),
    "ka-1k-c16": dict(conns=16, file="1k.bin", close=False, role="relay"),
    "ka-1k-c64": dict(conns=64, file="1k.bin", close=False, role="relay", rss=True),
    "ka-64k-c16": dict(conns=16, file="64k.bin", close=False, role="relay"),
    "close-1k-c16": dict(conns=16, file="1k.bin", close=True, role="relay"),
    "page-c16": dict(conns=16, file=PAGE, close=False, role="filter"),
    "hit-1k-c16": dict(conns=16, file="hit-1k.zip", close=False, role="cache", direct_close=True),
    "hit-64k-c16": dict(conns=16, file="hit-64k.zip", close=False, role="cache", direct_close=True),
    # A fresh connection per request from the client, on one URL and on many.
    "hit-fresh-1k-c1": dict(conns=1, file="hit-1k.zip", close=True, role="cache"),
    "hit-fresh-1k-c16": dict(conns=16, file="hit-1k.zip", close=True, role="cache"),
    "hit-many-1k-c1": dict(conns=1, file=MANY_PATTERN, close=True, role="cache", many=MANY),
    "hit-many-1k-c16": dict(conns=16, file=MANY_PATTERN, close=True, role="cache", many=MANY),
}


# HTTPS cells, measured with https_load (a fresh connection is a full handshake) and curl.
HTTPS_CELLS = {
    "tls-ka-1k-c16": dict(conns=16, fresh=False),
    "tls-fresh-1k-c16": dict(conns=16, fresh=True),
}
# The first connection to a host never seen (through a relay that sends every name to the
# origin) beside a fresh connection to a host whose leaf is ready; and 100 MiB.
HTTPS_SPECIAL = ["tls-new-host", "tls-big", "tls-big-tunnel"]
NEW_HOST_SAMPLES = 40
ALL_CELLS = list(CELLS) + ["big-get", "big-connect"] + list(HTTPS_CELLS) + HTTPS_SPECIAL


class Bench:
    def __init__(self, args):
        self.args = args
        self.work = tempfile.mkdtemp(prefix="pexom-bench-")
        # nginx's workers run as another user when we are root: let them into the folder.
        os.chmod(self.work, 0o755)
        self.daemons = []
        self.targets = {}  # role -> [Target]
        self.runs = []
        self.notes = []
        self.skipped = {}
        self.start = time.monotonic()
        self.deadline = self.start + args.budget
        self.incomplete = False
        self.interrupted = False
        self.origin_port = free_port()
        self.origin = f"{LOOP}:{self.origin_port}"
        self.tls_port = free_port()
        # The one name that resolves to loopback: CONNECT must name a host, not an address, for
        # pexom to inspect.
        self.tls_origin = f"localhost:{self.tls_port}"
        self.mapper = None

    def path(self, *parts):
        return os.path.join(self.work, *parts)

    def daemon(self, name, argv, port, cwd=None, env=None):
        d = Daemon(name, argv, port, self.work, cwd, env)
        self.daemons.append(d)
        return d.start()

    def add(self, role, target):
        self.targets.setdefault(role, []).append(target)

    # ---------------------------------------------------------------- set-up

    def setup(self):
        a = self.args
        log(f"work folder {self.work}; generating content")
        self.digests = make_content(self.path("www"), self.origin)
        self.bench_ca = make_tls_files(self.path("tls"))
        os.makedirs(self.path("nginx-tmp"))
        with open(self.path("nginx.conf"), "w") as f:
            f.write(nginx_conf(self.work, self.origin_port, self.tls_port))
        self.daemon("nginx", [a.nginx, "-c", self.path("nginx.conf"), "-p", self.work,
                              "-e", self.path("nginx-error.log")],
                    self.origin_port)
        direct = Target("direct", None, f"{tool_version([a.nginx, '-v'])} with sendfile, 4 workers")
        for role in ("relay", "filter", "cache"):
            self.add(role, direct)

        for name, (lines, note) in PEXOM_VARIANTS.items():
            folder = self.path(name)
            os.makedirs(folder)
            port = free_port()
            with open(os.path.join(folder, "pexom.ini"), "w") as f:
                f.write(pexom_ini(port, lines.format(cache=os.path.join(folder, "cache"))))
            if "cachedir" in lines:
                os.makedirs(os.path.join(folder, "cache"))
            d = self.daemon(name, [os.path.abspath(a.pexom), "--headless",
                                   os.path.join(folder, "pexom.ini")], port, cwd=folder)
            role = {"pexom": "relay", "pexom-filter": "filter", "pexom-cache": "cache"}[name]
            self.add(role, Target(name, port, note, d))

        self.setup_https()
        if a.peers:
            self.setup_peers()
            self.setup_https_peers()

    def pexom_https(self, name, lines):
        """A pexom that inspects: its own CA in its folder, the origin's CA as its trust."""
        folder = self.path(name)
        os.makedirs(folder)
        port = free_port()
        with open(os.path.join(folder, "pexom.ini"), "w") as f:
            f.write(pexom_ini(port, "inspect_https=true\n" + lines))
        env = dict(ENV, XDG_DATA_HOME=os.path.join(folder, "data"), SSL_CERT_FILE=self.bench_ca,
                   SSL_CERT_DIR=self.path("tls", "no-certificates"))
        d = self.daemon(name, [os.path.abspath(self.args.pexom), "--headless",
                               os.path.join(folder, "pexom.ini")], port, cwd=folder, env=env)
        return Target(name, port, "inspect_https=true, its CA made at start", d,
                      ca=os.path.join(folder, "data", "pexom", "ca", "ca.pem"))

    def setup_https(self):
        plain = self.targets["relay"][0]
        direct = Target("direct", None, plain.note + "; HTTPS: the same nginx, TLS 1.3, a P-256 "
                        "certificate of the bench's own CA", ca=self.bench_ca)
        self.add("https", direct)
        self.add("https", self.pexom_https("pexom-https", ""))
        # Inspection off: the relay pexom's CONNECT carries the TLS of the origin.
        relay = next(t for t in self.targets["relay"] if t.name == "pexom")
        self.add("https-tunnel", direct)
        self.add("https-tunnel", Target("pexom-tunnel", relay.port, "inspect_https=false: a "
                                        "CONNECT tunnel", relay.daemon, ca=self.bench_ca))
        self.mapper = HostMapper(self.tls_port)
        self.mapper.start()
        self.new_host = self.pexom_https(
            "pexom-https-relay",
            f"via-proxy=true\nrelayproxyserver={LOOP}\nrelayproxyport={self.mapper.port}\n")
        self.new_host.note += ", through a relay that sends every host name to the origin"
        self.add("https-new", self.new_host)

    def setup_https_peers(self):
        """The peers that can inspect HTTPS; each one missing or failing is said and skipped."""
        def skip(name, why):
            self.skipped[name] = f"{name}: {why}; its HTTPS rows skipped"
            log(self.skipped[name])

        if shutil.which("mitmdump"):
            folder = self.path("mitmproxy")
            os.makedirs(folder)
            port = free_port()
            try:
                d = self.daemon("mitmproxy", ["mitmdump", "-q", "--listen-host", LOOP,
                                              "--listen-port", str(port), "--set",
                                              f"confdir={folder}", "--set",
                                              f"ssl_verify_upstream_trusted_ca={self.bench_ca}",
                                              "--set", "stream_large_bodies=1m"], port)
                self.add("https", Target("mitmproxy", port, tool_version(
                    ["mitmdump", "--version"]).split("\n")[0], d,
                    ca=os.path.join(folder, "mitmproxy-ca-cert.pem")))
            except RuntimeError as e:
                skip("mitmproxy", f"did not start ({str(e)[:200]})")
        else:
            skip("mitmproxy", "not installed (Debian's mitmproxy)")

        certgen = "/usr/lib/squid/security_file_certgen"
        if os.path.exists(certgen) and "--with-openssl" in tool_version(["squid", "-v"]):
            folder = self.path("squid-bump")
            ca_cert, ca_key = make_ca(os.path.join(folder, "ca"), "bench squid CA")
            subprocess.run([certgen, "-c", "-s", os.path.join(folder, "ssl_db"), "-M", "4MB"],
                           check=True, capture_output=True, timeout=60)
            port = free_port()
            with open(os.path.join(folder, "squid.conf"), "w") as f:
                f.write(squid_bump_conf(folder, port, ca_cert, ca_key, self.bench_ca))
            if os.getuid() == 0:
                for root, dirs, files in os.walk(folder):
                    for entry in [root] + [os.path.join(root, n) for n in dirs + files]:
                        shutil.chown(entry, "proxy", "proxy")
            try:
                d = self.daemon("squid-bump", ["squid", "-N", "-f",
                                               os.path.join(folder, "squid.conf")], port)
                version = tool_version(["squid", "-v"]).split("\n")[0]
                self.add("https", Target("squid-bump", port, version + ", ssl-bump of every "
                                         "CONNECT", d, ca=ca_cert))
            except RuntimeError as e:
                skip("squid-bump", f"did not start ({str(e)[:200]})")
        else:
            skip("squid-bump", "no squid built with OpenSSL (Debian's squid-openssl)")

        folder = self.path("privoxy-inspect")
        os.makedirs(os.path.join(folder, "certs"))
        # Privoxy signs its RSA host keys only with an RSA CA.
        ca_cert, _ = make_ca(os.path.join(folder, "ca"), "bench privoxy CA",
                             ["-newkey", "rsa:2048", "-nodes"])
        port = free_port()
        with open(os.path.join(folder, "config"), "w") as f:
            f.write(privoxy_inspect_conf(folder, port, self.bench_ca))
        try:
            d = self.daemon("privoxy-inspect", ["privoxy", "--no-daemon",
                                                os.path.join(folder, "config")], port)
            version = tool_version(["privoxy", "--version"]).split(" (")[0]
            self.add("https", Target("privoxy-inspect", port, version + ", https-inspection "
                                     "on every site", d, ca=ca_cert))
        except RuntimeError as e:
            skip("privoxy-inspect", f"did not start ({str(e)[:200]})")

    def setup_peers(self):
        port = free_port()
        with open(self.path("tinyproxy.conf"), "w") as f:
            f.write(tinyproxy_conf(self.work, port))
        d = self.daemon("tinyproxy", ["tinyproxy", "-d", "-c", self.path("tinyproxy.conf")], port)
        self.add("relay", Target("tinyproxy", port, tool_version(["tinyproxy", "-v"]), d))

        for name, cache, role in (("squid", False, "relay"), ("squid-cache", True, "cache")):
            folder = self.path(name)
            os.makedirs(folder)
            port = free_port()
            with open(os.path.join(folder, "squid.conf"), "w") as f:
                f.write(squid_conf(folder, port, cache))
            if os.getuid() == 0:
                shutil.chown(folder, "proxy", "proxy")
            d = self.daemon(name, ["squid", "-N", "-f", os.path.join(folder, "squid.conf")], port)
            version = tool_version(["squid", "-v"]).split("\n")[0]
            self.add(role, Target(name, port, version + (", memory cache" if cache else ", no cache"), d))

        for name, filters, role in (("privoxy", False, "relay"), ("privoxy-filter", True, "filter")):
            folder = self.path(name)
            os.makedirs(folder)
            port = free_port()
            with open(os.path.join(folder, "config"), "w") as f:
                f.write(privoxy_conf(folder, port, filters))
            d = self.daemon(name, ["privoxy", "--no-daemon", os.path.join(folder, "config")], port)
            version = tool_version(["privoxy", "--version"]).split(" (")[0]
            self.add(role, Target(name, port, version + (", Debian's default filters" if filters
                                                         else ", no filters"), d))

        # Relays in front of the one origin rather than forward proxies: the mark to beat.
        port = free_port()
        for folder in ("body", "proxy", "fastcgi", "uwsgi", "scgi"):
            os.makedirs(self.path("nginx-relay-tmp", folder))
        with open(self.path("nginx-relay.conf"), "w") as f:
            f.write(nginx_relay_conf(self.work, port, self.origin_port))
        d = self.daemon("nginx-relay", [self.args.nginx, "-c", self.path("nginx-relay.conf"), "-p",
                                        self.work, "-e", self.path("nginx-relay-error.log")], port)
        self.add("relay", Target("nginx-relay", port, f"{tool_version([self.args.nginx, '-v'])} "
                                 "relaying to the one origin, 4 workers, server connections kept",
                                 d, tunnels=False))
        port = free_port()
        with open(self.path("haproxy.cfg"), "w") as f:
            f.write(haproxy_conf(port, self.origin_port))
        d = self.daemon("haproxy", ["haproxy", "-db", "-f", self.path("haproxy.cfg")], port)
        version = tool_version(["haproxy", "-v"]).split("\n")[0]
        self.add("relay", Target("haproxy", port, version + " relaying to the one origin, 4 "
                                 "threads, server connections kept", d, tunnels=False))

    # ---------------------------------------------------------------- single requests

    def curl(self, target, name, tunnel=False, output=None, max_time=60, tls=False, host=None,
             ca=None):
        """tls: over HTTPS to the TLS origin (as host, when given), trusting the target's CA."""
        argv = [self.args.curl, "-s", "-S", "--max-time", str(max_time), "-o", output or os.devnull,
                "-w", "%{http_code} %{size_download} %{speed_download}"]
        if target.proxy:
            argv += ["-x", f"http://{LOOP}:{target.port}"]
            if tunnel:
                argv.append("-p")
        if tls:
            argv += ["--cacert", ca or target.ca,
                     f"https://{host or 'localhost'}:{self.tls_port}/{name}"]
        else:
            argv.append(f"http://{self.origin}/{name}")
        done = subprocess.run(argv, capture_output=True, text=True, env=ENV, timeout=max_time + 10)
        try:
            code, size, speed = done.stdout.split()
            return int(code), int(size), float(speed)
        except ValueError:
            return 0, 0, 0.0

    def fetch(self, target, name, **tls):
        out = self.path("fetched")
        code, size, _ = self.curl(target, name, output=out, max_time=20, **tls)
        if not os.path.exists(out):
            return code, b""  # curl wrote nothing: no answer
        with open(out, "rb") as f:
            body = f.read()
        os.remove(out)
        return code, body

    def preflight(self):
        """Every target answers every file it is measured on with the right bytes."""
        for role, targets in self.targets.items():
            if role.startswith("https"):
                continue  # preflight_https
            names = {"relay": ["1k.bin", "64k.bin"], "filter": [PAGE],
                     "cache": ["hit-1k.zip", "hit-64k.zip"]}[role]
            for target in targets:
                for name in names:
                    code, body = self.fetch(target, name)
                    if code != 200:
                        raise RuntimeError(f"{target.name}: GET /{name} answered {code}")
                    digest = hashlib.sha256(body).hexdigest()
                    if role == "filter" and target.proxy:
                        if len(body) != PAGE_SIZE and target.name.startswith("pexom"):
                            raise RuntimeError(f"{target.name}: the page changed length")
                        with open(self.path("www", name), "rb") as f:
                            original = f.read()
                        changed = sum(1 for x, y in zip(body, original) if x != y)
                        if len(body) != len(original):
                            self.notes.append(f"{target.name} answered the {len(original)}-byte "
                                              f"page with {len(body)} bytes")
                        elif changed:
                            self.notes.append(f"{target.name} rewrote {changed} bytes of the "
                                              f"{len(original)}-byte page in place")
                        else:
                            self.notes.append(f"{target.name} passed the page through unchanged: "
                                              "its filter rewrote nothing")
                    elif digest != self.digests[name]:
                        raise RuntimeError(f"{target.name}: GET /{name} answered other bytes")

    def warm_cache(self):
        """One request per cached file; a cache that stored nothing leaves its rows out."""
        for target in list(self.targets.get("cache", [])):
            if not target.proxy:
                continue
            for name in ("hit-1k.zip", "hit-64k.zip"):
                self.fetch(target, name)
            for i in range(MANY):
                self.warm(target, MANY_PATTERN % i)
            if target.name.startswith("pexom"):
                folder = self.path(target.name, "cache")
                end = time.monotonic() + 3
                while True:
                    stored = {f for _, _, files in os.walk(folder) for f in files}
                    count = sum(len(files) for _, _, files in os.walk(folder))
                    if ({"hit-1k.zip", "hit-64k.zip"} <= stored and count >= MANY + 2) \
                            or time.monotonic() > end:
                        break
                    time.sleep(0.1)
                if not {"hit-1k.zip", "hit-64k.zip"} <= stored:
                    self.skipped[target.name] = (
                        f"{target.name}: nothing appeared in its cache folder after a warm-up "
                        "request of each file, so this build has no working cache: cache-hit "
                        "rows skipped")
                    log(self.skipped[target.name])
                    self.targets["cache"].remove(target)

    def warm(self, target, name):
        """One GET through the proxy, read to its end (cheaper than a curl per URL)."""
        import http.client
        connection = http.client.HTTPConnection(LOOP, target.port, timeout=10)
        try:
            connection.request("GET", f"http://{self.origin}/{name}", headers={"Connection": "close"})
            connection.getresponse().read()
        finally:
            connection.close()

    def check_https(self, target, host=None):
        """(True, "") when the target answers 1k.bin over HTTPS with the right bytes to a client
        that trusts its CA alone; otherwise why not."""
        end = time.monotonic() + 10
        while target.ca and not os.path.exists(target.ca) and time.monotonic() < end:
            time.sleep(0.1)  # made at its start
        if target.ca and not os.path.exists(target.ca):
            return False, f"no CA appeared at {target.ca}"
        code, body = self.fetch(target, "1k.bin", tls=True, host=host)
        if code == 200 and hashlib.sha256(body).hexdigest() == self.digests["1k.bin"]:
            return True, ""
        if target.ca != self.bench_ca:
            code, _ = self.fetch(target, "1k.bin", tls=True, host=host, ca=self.bench_ca)
            if code == 200:
                return False, ("it did not inspect: the client got the origin's own certificate "
                               "(this build tunnels every CONNECT)")
        return False, f"GET /1k.bin over HTTPS answered {code}"

    def preflight_https(self):
        for role in ("https", "https-tunnel", "https-new"):
            for target in list(self.targets.get(role, [])):
                ok, why = self.check_https(target, "check.bench.test" if role == "https-new" else None)
                if ok:
                    continue
                if not target.proxy:
                    raise RuntimeError(f"the TLS origin: {why}")
                self.skipped[target.name] = f"{target.name}: {why}; its HTTPS rows skipped"
                log(self.skipped[target.name])
                self.targets[role].remove(target)

    def https_load(self, argv):
        """A run of the HTTPS client: its BENCHJSON figures, or None."""
        try:
            done = subprocess.run([self.args.https_load] + argv, capture_output=True, text=True,
                                  env=ENV, timeout=self.args.duration + 60)
        except subprocess.TimeoutExpired:
            return None
        line = next((l for l in done.stdout.splitlines() if l.startswith("BENCHJSON ")), None)
        return json.loads(line[len("BENCHJSON "):]) if line else None

    def load(self, cell_name, target, repeat):
        cell = HTTPS_CELLS[cell_name]
        argv = ["--to", str(target.port if target.proxy else self.tls_port), "--authority",
                self.tls_origin, "--path", "/1k.bin", "--ca", target.ca, "--connections",
                str(cell["conns"]), "--seconds", str(self.args.duration)]
        argv += (["--proxy"] if target.proxy else []) + (["--fresh"] if cell["fresh"] else [])
        data = self.https_load(argv)
        row = {"cell": cell_name, "target": target.name, "repeat": repeat, "rss_peak_kib": None}
        if data is None:
            row["failed"] = "https_load gave no figures"
        else:
            row.update(data)
            row["rps"] = data["requests"] / (data["duration_us"] / 1e6) if data["duration_us"] else 0
        self.runs.append(row)
        return row

    def new_host_run(self, repeat):
        """p50 of fresh connections each to a host never seen, beside p50 of fresh connections
        to one host whose leaf is ready; the difference is what making a leaf adds."""
        t = self.new_host
        base = ["--to", str(t.port), "--proxy", "--ca", t.ca, "--path", "/1k.bin",
                "--connections", "1", "--fresh"]
        ready = f"ready{repeat}.bench.test:{self.tls_port}"
        new = self.https_load(base + ["--authority", f"r{repeat}-%d.bench.test:{self.tls_port}",
                                      "--count", str(NEW_HOST_SAMPLES)])
        self.https_load(base + ["--authority", ready, "--count", "1"])
        same = self.https_load(base + ["--authority", ready, "--count", str(NEW_HOST_SAMPLES)])
        row = {"cell": "tls-new-host", "target": t.name, "repeat": repeat}
        if not new or not same or new["errors"] or same["errors"] \
                or new["requests"] < NEW_HOST_SAMPLES or same["requests"] < NEW_HOST_SAMPLES:
            row["failed"] = f"new hosts {new}, ready {same}"
        else:
            row["new_p50_ms"] = new["p50_us"] / 1000
            row["ready_p50_ms"] = same["p50_us"] / 1000
            row["added_ms"] = row["new_p50_ms"] - row["ready_p50_ms"]
        self.runs.append(row)
        return row

    def big_tls(self, target, cell, repeat):
        code, size, speed = self.curl(target, "100m.bin", tls=True)
        row = {"cell": cell, "target": target.name, "repeat": repeat, "status": code, "bytes": size}
        if code == 200 and size == FILES["100m.bin"]:
            row["mb_s"] = speed / 1e6
        else:
            row["failed"] = f"status {code}, {size} bytes"
        self.runs.append(row)
        return row

    def run_https(self, repeat, wanted):
        """One repeat of the HTTPS rows; False when the time budget is spent."""
        def rotated(role):
            targets = self.targets.get(role, [])
            shift = repeat % len(targets) if targets else 0
            return targets[shift:] + targets[:shift]

        if not any(t.proxy for t in self.targets.get("https", []) + self.targets.get("https-tunnel", [])):
            return True
        for cell in HTTPS_CELLS:
            if not wanted(cell) or not any(t.proxy for t in self.targets.get("https", [])):
                continue
            for target in rotated("https"):
                if time.monotonic() > self.deadline:
                    return False
                row = self.load(cell, target, repeat)
                log(f"{cell} {target.name} #{repeat + 1}: "
                    + (f"{row['rps']:,.0f} req/s" if "rps" in row else row["failed"]))
        if wanted("tls-new-host") and self.targets.get("https-new"):
            row = self.new_host_run(repeat)
            log(f"tls-new-host {row['target']} #{repeat + 1}: "
                + (f"+{row['added_ms']:.2f} ms (p50 {row['new_p50_ms']:.2f} ms new, "
                   f"{row['ready_p50_ms']:.2f} ms ready)" if "added_ms" in row else row["failed"]))
        for cell, role in (("tls-big", "https"), ("tls-big-tunnel", "https-tunnel")):
            for target in rotated(role):
                if cell == "tls-big-tunnel" and not target.proxy:
                    continue  # the direct transfer is tls-big's
                if not wanted(cell) and (target.proxy or not wanted("tls-big-tunnel")):
                    continue
                for _ in range(self.args.big_runs):
                    if time.monotonic() > self.deadline:
                        return False
                    row = self.big_tls(target, cell, repeat)
                    log(f"{cell} {target.name} #{repeat + 1}: "
                        + (f"{row['mb_s']:,.0f} MB/s" if "mb_s" in row else row["failed"]))
        return True

    def origin_hits(self):
        try:
            with open(self.path("origin-hits.log")) as f:
                return sum(1 for _ in f)
        except OSError:
            return 0

    # ---------------------------------------------------------------- runs

    def wrk(self, cell_name, target, repeat):
        cell = CELLS[cell_name]
        conns = cell["conns"]
        threads = min(conns, self.args.threads)
        close = cell["close"] or (cell.get("direct_close") and not target.proxy)
        env = dict(ENV, BENCH_HOST=self.origin, BENCH_CLOSE="1" if close else "0",
                   BENCH_MANY=str(cell.get("many", 0)),
                   BENCH_PATH=(f"http://{self.origin}/{cell['file']}" if target.proxy
                               else f"/{cell['file']}"))
        port = target.port if target.proxy else self.origin_port
        argv = [self.args.wrk, "-t", str(threads), "-c", str(conns), "-d", f"{self.args.duration}s",
                "--timeout", "5s", "-s", self.path("bench.lua"), f"http://{LOOP}:{port}/"]
        sampler = RssSampler(target.daemon) if cell.get("rss") and target.daemon else None
        if sampler:
            sampler.start()
        before = self.origin_hits()
        try:
            done = subprocess.run(argv, capture_output=True, text=True, env=env,
                                  timeout=self.args.duration + 30)
            output = done.stdout
        except subprocess.TimeoutExpired:
            output = ""
        peak = sampler.finish() if sampler else None
        row = {"cell": cell_name, "target": target.name, "repeat": repeat, "rss_peak_kib": peak}
        line = next((l for l in output.splitlines() if l.startswith("BENCHJSON ")), None)
        if line is None:
            row["failed"] = (output + "")[-300:]
        else:
            data = json.loads(line[len("BENCHJSON "):])
            row.update(data)
            row["rps"] = data["requests"] / (data["duration_us"] / 1e6) if data["duration_us"] else 0
            if cell_name.startswith("hit-") and target.proxy:
                row["origin_requests"] = self.origin_hits() - before
        self.runs.append(row)
        return row

    def big(self, target, tunnel, repeat):
        code, size, speed = self.curl(target, "100m.bin", tunnel=tunnel)
        row = {"cell": "big-connect" if tunnel else "big-get", "target": target.name,
               "repeat": repeat, "status": code, "bytes": size}
        if code == 200 and size == FILES["100m.bin"]:
            row["mb_s"] = speed / 1e6
        else:
            row["failed"] = f"status {code}, {size} bytes"
        self.runs.append(row)

    def run(self):
        a = self.args
        with open(self.path("bench.lua"), "w") as f:
            f.write(WRK_SCRIPT)
        def wanted(cell):
            return not a.cells or cell in a.cells

        cells = [c for c in CELLS if CELLS[c]["role"] in self.targets
                 and any(t.proxy for t in self.targets[CELLS[c]["role"]]) and wanted(c)]
        for repeat in range(a.repeats):
            for cell in cells:
                targets = self.targets[CELLS[cell]["role"]]
                shift = repeat % len(targets)
                for target in targets[shift:] + targets[:shift]:
                    if time.monotonic() > self.deadline:
                        self.incomplete = True
                        return
                    row = self.wrk(cell, target, repeat)
                    log(f"{cell} {target.name} #{repeat + 1}: "
                        + (f"{row['rps']:,.0f} req/s" if "rps" in row else "failed"))
            if not self.run_https(repeat, wanted):
                self.incomplete = True
                return
            if not wanted("big-get") and not wanted("big-connect"):
                continue
            targets = self.targets["relay"]
            shift = repeat % len(targets)
            for target in targets[shift:] + targets[:shift]:
                # The direct transfer is what both compare with.
                modes = [False] if not target.proxy or wanted("big-get") else []
                if target.proxy and target.tunnels and wanted("big-connect"):
                    modes.append(True)
                for tunnel in modes:
                    for _ in range(a.big_runs):
                        if time.monotonic() > self.deadline:
                            self.incomplete = True
                            return
                        self.big(target, tunnel, repeat)
                        row = self.runs[-1]
                        log(f"{row['cell']} {target.name} #{repeat + 1}: "
                            + (f"{row['mb_s']:,.0f} MB/s" if "mb_s" in row else row["failed"]))

    def stop(self):
        if self.mapper:
            self.mapper.stop()
        for d in reversed(self.daemons):
            try:
                d.stop()
            except Exception as e:  # one that will not stop must not keep the others running
                log(f"stopping {d.name}: {e}")
        # pexom must not have logged an error on any of its runs.
        for d in self.daemons:
            if d.name.startswith("pexom"):
                errors = [l for l in d.output().splitlines() if "ERROR" in l]
                if errors:
                    self.notes.append(f"{d.name} logged {len(errors)} ERROR lines, first: {errors[0]}")

    # ---------------------------------------------------------------- results

    def agg(self, cell, target):
        rows = [r for r in self.runs if r["cell"] == cell and r["target"] == target]
        if not rows:
            return None
        ok = [r for r in rows if "failed" not in r]
        out = {"runs": len(rows), "failed": len(rows) - len(ok)}
        if cell == "tls-new-host":
            for key in ("added_ms", "new_p50_ms", "ready_p50_ms"):
                out[key] = median([r[key] for r in ok])
            return out
        if cell.startswith(("big", "tls-big")):
            out["mb_s"] = median([r["mb_s"] for r in ok])
            out["spread"] = [min(r["mb_s"] for r in ok), max(r["mb_s"] for r in ok)] if ok else None
            return out
        out["rps"] = median([r["rps"] for r in ok])
        out["spread"] = [min(r["rps"] for r in ok), max(r["rps"] for r in ok)] if ok else None
        out["p50_ms"] = median([r["p50_us"] / 1000 for r in ok])
        out["p99_ms"] = median([r["p99_us"] / 1000 for r in ok])
        out["errors"] = sum(r["errors"] + r["status_errors"] for r in ok)
        out["requests"] = sum(r["requests"] for r in ok)
        out["rss_peak_mib"] = median([r["rss_peak_kib"] / 1024 for r in ok if r["rss_peak_kib"]])
        served = [(r["requests"], r.get("origin_requests")) for r in ok
                  if r.get("origin_requests") is not None]
        if served:
            total = sum(s[0] for s in served)
            out["hit_share"] = 1 - sum(s[1] for s in served) / total if total else None
        return out

    def base(self, cell):
        """The direct figure a cell is compared with: a tunnel's is the plain direct GET."""
        return self.agg({"big-connect": "big-get", "tls-big-tunnel": "tls-big"}.get(cell, cell),
                        "direct")

    def figure(self, cell, target):
        """(ratio, text) of one target in one row of the summary."""
        if cell == "rss":
            g = self.agg("ka-1k-c64", target)
            value = g and g.get("rss_peak_mib")
            return value, (f"{value:.1f} MiB" if value else "n/a")
        if cell == "tls-new-host":
            g = self.agg(cell, target)
            if not g or g["added_ms"] is None:
                return None, "failed" if g else "n/a"
            return g["added_ms"], (f"{g['added_ms']:+.2f} ms (p50 {g['new_p50_ms']:.2f} ms to a "
                                   f"new host, {g['ready_p50_ms']:.2f} ms leaf ready)")
        g, b = self.agg(cell, target), self.base(cell)
        if not g:
            return None, "n/a"
        key = "mb_s" if cell.startswith(("big", "tls-big")) else "rps"
        r = ratio(g[key], b and b[key])
        if r is None:
            return None, "failed" if g["failed"] else "n/a"
        text = f"{r:.2f}"
        if key == "mb_s":
            text += f" ({g['mb_s']:,.0f} MB/s)"
        if cell == "ka-1k-c64":
            text += f", p99 {g['p99_ms']:.1f} ms (p50 {g['p50_ms']:.1f} ms)"
        if cell == "tls-big-tunnel":
            connect = self.figure("big-connect", "pexom")[1]
            text += f"; CONNECT row {connect}"
        if key == "rps" and cell in CELLS and not CELLS[cell]["close"] \
                and g["errors"] > g["requests"] / 2:
            text += " (closes each connection)"
        if g.get("hit_share") is not None and g["hit_share"] < 0.99:
            text += f" (only {g['hit_share']:.0%} from its cache)"
        return r, text

    ROWS = [
        ("1 KiB keep-alive, 1 connection", "ka-1k-c1", "relay", "≥ 0.70", 0.70),
        ("1 KiB keep-alive, 16 connections", "ka-1k-c16", "relay", "≥ 0.60", 0.60),
        ("1 KiB keep-alive, 64 connections", "ka-1k-c64", "relay", "≥ 0.65, p99 ≤ 10 ms", 0.65),
        ("64 KiB keep-alive, 16 connections", "ka-64k-c16", "relay", "≥ 0.55", 0.55),
        ("fresh connection per request, 16 connections", "close-1k-c16", "relay", "≥ 0.70", 0.70),
        ("100 MiB GET", "big-get", "relay", "≥ 0.50", 0.50),
        ("100 MiB through CONNECT", "big-connect", "relay", "≥ 0.60", 0.60),
        ("peak RSS, 64 busy connections", "rss", "relay", "≤ 12 MiB", 12.0),
        ("filtered 48 KiB HTML page, 16 connections", "page-c16", "filter", "≥ 0.30", 0.30),
        ("cache hit 1 KiB, 16 connections (to direct, fresh connections)", "hit-1k-c16", "cache",
         "≥ 0.70", 0.70),
        ("cache hit 64 KiB, 16 connections (to direct, fresh connections)", "hit-64k-c16", "cache",
         "≥ 0.60", 0.60),
        ("cache hit 1 KiB, one URL, a fresh connection per request, 1 connection",
         "hit-fresh-1k-c1", "cache", "–", None),
        ("cache hit 1 KiB, one URL, a fresh connection per request, 16 connections",
         "hit-fresh-1k-c16", "cache", "≥ 0.70", 0.70),
        ("cache hit 1 KiB, 256 URLs, a fresh connection per request, 1 connection",
         "hit-many-1k-c1", "cache", "–", None),
        ("cache hit 1 KiB, 256 URLs, a fresh connection per request, 16 connections",
         "hit-many-1k-c16", "cache", "≥ 0.70", 0.70),
        ("1 KiB over HTTPS, inspected, keep-alive, 16 connections", "tls-ka-1k-c16", "https",
         "≥ 0.50", 0.50),
        ("fresh TLS connection per request, inspected (leaf ready), 16 connections",
         "tls-fresh-1k-c16", "https", "≥ 0.40", 0.40),
        ("first connection to a new host (leaf made): added latency, p50", "tls-new-host",
         "https-new", "≤ 2 ms", 2.0),
        ("100 MiB over HTTPS, inspected", "tls-big", "https", "≥ 0.40", 0.40),
        ("tunnelled HTTPS 100 MiB (inspection off), to HTTPS direct", "tls-big-tunnel",
         "https-tunnel", "as the CONNECT row", None),
    ]

    def met(self, cell, value, goal):
        if value is None or goal is None:
            return "–"
        if cell in ("rss", "tls-new-host"):
            return "yes" if value <= goal else "no"
        if cell == "ka-1k-c64":
            g = self.agg(cell, "pexom")
            return "yes" if value >= goal and g and g["p99_ms"] <= 10 else "no"
        return "yes" if value >= goal else "no"

    def table(self):
        """The rows of the summary: what pexom reached, the best peer, the goal."""
        rows = []
        for title, cell, role, goal_text, goal in self.ROWS:
            names = [t.name for t in self.targets.get(role, []) if t.proxy]
            mine = next((n for n in names if n.startswith("pexom")), None)
            row = {"row": title, "cell": cell, "goal": goal_text}
            if mine is None:
                row["pexom"] = "skipped: " + ("no working cache, see the note" if role == "cache"
                                              else "pexom did not inspect, see the note"
                                              if role.startswith("https") else "not measured")
                row["met"] = "–"
                rows.append(row)
                continue
            value, row["pexom"] = self.figure(cell, mine)
            row["value"] = value
            row["met"] = self.met(cell, value, goal)
            best = None
            for name in names:
                if name.startswith("pexom"):
                    continue
                v, t = self.figure(cell, name)
                lower = cell in ("rss", "tls-new-host")
                if v is not None and (best is None or (v < best[0] if lower else v > best[0])):
                    best = (v, f"{name}: {t}")
            row["best_peer"] = best[1] if best else "n/a"
            rows.append(row)
        return rows

    def report(self, machine):
        a = self.args
        peers = a.peers
        L = [f"# pexom benchmark ({'quick' if a.quick else 'full'} run)", ""]
        L.append(f"- {machine['date']}, {machine['nproc']} CPUs ({machine['cpu']}), "
                 f"{machine['mem_mib']:,} MiB, Linux {machine['kernel']}; load {machine['load'][0]:.2f} "
                 f"at start, {os.getloadavg()[0]:.2f} at the end (a busy machine widens the spread); wall time {(time.monotonic() - self.start) / 60:.1f} min"
                 + ("; **incomplete: interrupted**" if self.interrupted else
                    "; **incomplete: time budget spent**" if self.incomplete else ""))
        L.append(f"- Ratios to the origin served directly in the same run; each figure the median of "
                 f"{a.repeats} interleaved runs (wrk {a.duration} s, {a.threads} threads, 1 at one connection; "
                 "curl for 100 MiB). Cache hits are compared with the origin served with a fresh "
                 "connection per request, as a hit closes its connection"
                 + (" (Squid keeps its connections open on a hit, so its hit figures are not like "
                    "for like)" if peers else "") + ". Loopback only.")
        L.append("")
        head = "| row | pexom |" + (" best peer |" if peers else "") + " goal | met |"
        L.append(head)
        L.append("|---" * (head.count("|") - 1) + "|")
        for row in self.table():
            L.append(f"| {row['row']} | {row['pexom']} |" + (f" {row.get('best_peer', '')} |" if peers else "")
                     + f" {row['goal']} | {row['met']} |")
        L.append("")
        L.append("## Every target")
        L.append("")
        L.append("| cell | target | req/s or MB/s, median [min–max] | × direct | p50 ms | p99 ms | peak RSS MiB | errors |")
        L.append("|---|---|---|---|---|---|---|---|")
        for cell in ALL_CELLS:
            for target in {t.name: t for ts in self.targets.values() for t in ts}:
                g = self.agg(cell, target)
                if not g:
                    continue
                b = self.base(cell)
                if cell == "tls-new-host":
                    L.append(f"| {cell} | {target} | {self.figure(cell, target)[1]} | | | | | "
                             f"{g['failed']} failed |")
                elif cell.startswith(("big", "tls-big")):
                    L.append(f"| {cell} | {target} | {fmt(g['mb_s'])} MB/s {spread(g)} | "
                             f"{fmt(ratio(g['mb_s'], b and b['mb_s']), 2)} | | | | {g['failed']} failed |")
                else:
                    L.append(f"| {cell} | {target} | {fmt(g['rps'])} {spread(g)} | {fmt(ratio(g['rps'], b and b['rps']), 2)} | "
                             f"{fmt(g['p50_ms'], 2)} | {fmt(g['p99_ms'], 2)} | {fmt(g['rss_peak_mib'], 1)} | "
                             f"{g['errors']}{' + ' + str(g['failed']) + ' failed runs' if g['failed'] else ''} |")
        L.append("")
        L.append("Targets:")
        for target in {t.name: t for ts in self.targets.values() for t in ts}.values():
            L.append(f"- {target.name}: {target.note}")
        for note in list(self.skipped.values()) + self.notes:
            L.append(f"- Note: {note}")
        return "\n".join(L) + "\n"


def spread(g):
    return f"[{fmt(g['spread'][0])}–{fmt(g['spread'][1])}]" if g.get("spread") else ""


def fmt(value, digits=0):
    if value is None:
        return "n/a"
    return f"{value:,.{digits}f}"


def tool_version(argv):
    try:
        done = subprocess.run(argv, capture_output=True, text=True, timeout=10)
        text = (done.stdout + done.stderr).strip()
        return text.split("version: ")[-1].split("\n")[0] if "nginx" in argv[0] else text
    except (OSError, subprocess.TimeoutExpired):
        return "?"


def build_options(folder):
    """CMAKE_BUILD_TYPE and PEXOM_SANITIZE of the build folder a binary was made in."""
    found = {}
    try:
        with open(os.path.join(folder, "CMakeCache.txt")) as f:
            for line in f:
                key, _, value = line.strip().partition("=")
                name = key.split(":")[0]
                if name in ("CMAKE_BUILD_TYPE", "PEXOM_SANITIZE"):
                    found[name] = value
    except OSError:
        pass
    return found


def machine_facts():
    cpu = platform.processor() or "?"
    try:
        with open("/proc/cpuinfo") as f:
            cpu = next((l.split(":", 1)[1].strip() for l in f if l.startswith("model name")), cpu)
    except OSError:
        pass
    return {"date": datetime.datetime.now().astimezone().isoformat(timespec="seconds"),
            "nproc": os.cpu_count(), "cpu": cpu, "kernel": platform.release(),
            "mem_mib": os.sysconf("SC_PAGE_SIZE") * os.sysconf("SC_PHYS_PAGES") // MIB,
            "load": os.getloadavg()}


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--pexom", default="build/pexom", help="the pexom binary (Release or RelWithDebInfo)")
    ap.add_argument("--peers", action="store_true", help="add tinyproxy, squid, privoxy, and nginx "
                    "and HAProxy as relays")
    ap.add_argument("--cells", type=lambda text: text.split(","), default=None,
                    help="only these cells, comma-separated (e.g. close-1k-c16,ka-1k-c16,big-get)")
    ap.add_argument("--quick", action="store_true", help="2-second runs")
    ap.add_argument("--repeats", type=int, default=3)
    ap.add_argument("--big-runs", type=int, default=None, help="100 MiB transfers per target and "
                    "repeat (2, quick 1)")
    ap.add_argument("--threads", type=int, default=2, help="wrk threads (one at one connection)")
    ap.add_argument("--duration", type=int, default=None, help="seconds per wrk run (5, quick 2)")
    ap.add_argument("--budget", type=int, default=None, help="seconds for all runs (900, quick 420)")
    ap.add_argument("--results", default="bench/results", help="folder for the .md and .json files")
    ap.add_argument("--keep", action="store_true", help="keep the temporary folder")
    ap.add_argument("--https-load", default=None, help="the HTTPS client (https_load beside pexom)")
    a = ap.parse_args()
    unknown = set(a.cells or []) - set(ALL_CELLS)
    if unknown:
        sys.exit(f"bench: no cell {', '.join(sorted(unknown))}; the cells: " + ", ".join(ALL_CELLS))
    a.duration = a.duration or (2 if a.quick else 5)
    a.big_runs = a.big_runs or (1 if a.quick else 2)
    a.budget = a.budget or ((540 if a.quick else 1200) * (2 if a.peers else 1))
    a.nginx = shutil.which("nginx") or "/usr/sbin/nginx"
    a.wrk = shutil.which("wrk")
    a.curl = shutil.which("curl")
    a.https_load = a.https_load or os.path.join(os.path.dirname(os.path.abspath(a.pexom)),
                                                "https_load")
    missing = [n for n, p in (("nginx", a.nginx if os.path.exists(a.nginx) else None),
                              ("wrk", a.wrk), ("curl", a.curl),
                              ("openssl", shutil.which("openssl"))) if not p]
    if a.peers:
        missing += [n for n in ("tinyproxy", "squid", "privoxy", "haproxy")
                    if not shutil.which(n) and not os.path.exists(f"/usr/sbin/{n}")]
    if missing:
        sys.exit(f"bench: missing {' '.join(missing)}; `scripts/bootstrap bench"
                 f"{' peers' if a.peers else ''}` installs them")
    if not os.access(a.pexom, os.X_OK):
        sys.exit(f"bench: no pexom binary at {a.pexom}")
    if not os.access(a.https_load, os.X_OK):
        sys.exit(f"bench: no HTTPS client at {a.https_load}; `cmake --build BUILD --target "
                 "https_load` makes it")
    build = build_options(os.path.dirname(os.path.abspath(a.pexom)))
    # A binary without its build folder (installed, copied) is taken as it is.
    if build and (build.get("CMAKE_BUILD_TYPE") not in ("Release", "RelWithDebInfo")
                  or build.get("PEXOM_SANITIZE", "OFF") not in ("OFF", "0", "FALSE", "")):
        sys.exit(f"bench: {a.pexom} is a {build.get('CMAKE_BUILD_TYPE') or 'unknown'} build"
                 f"{' with sanitizers' if build.get('PEXOM_SANITIZE') == 'ON' else ''}; "
                 "measure a Release or RelWithDebInfo build")
    os.environ["PATH"] += os.pathsep + "/usr/sbin"
    ENV["PATH"] = os.environ["PATH"]

    bench = Bench(a)

    def on_signal(number, _frame):
        raise KeyboardInterrupt(f"signal {number}")

    signal.signal(signal.SIGTERM, on_signal)
    signal.signal(signal.SIGHUP, on_signal)
    machine = machine_facts()
    code = 0
    try:
        bench.setup()
        log("checking every answer")
        bench.preflight()
        bench.preflight_https()
        bench.warm_cache()
        bench.run()
    except KeyboardInterrupt as e:
        log(f"interrupted ({e})")
        bench.incomplete = bench.interrupted = True
        code = 130
    except (RuntimeError, OSError, subprocess.SubprocessError) as e:
        log(f"bench: {e}")
        code = 1
    finally:
        bench.stop()
        if not a.keep:
            shutil.rmtree(bench.work, ignore_errors=True)
    if not bench.runs:
        return code or 1
    os.makedirs(a.results, exist_ok=True)
    stem = os.path.join(a.results, "bench-" + time.strftime("%Y%m%d-%H%M%S")
                        + ("-quick" if a.quick else "") + ("-peers" if a.peers else ""))
    data = {"machine": machine, "options": vars(a), "incomplete": bench.incomplete,
            "targets": {role: [{"name": t.name, "port": t.port, "note": t.note} for t in ts]
                        for role, ts in bench.targets.items()},
            "skipped": bench.skipped, "notes": bench.notes, "runs": bench.runs}
    # The raw runs are kept even when a summary cannot be made of them.
    with open(stem + ".json", "w") as f:
        json.dump(data, f, indent=1)
    data["table"] = bench.table()
    data["summary"] = {cell: {t: bench.agg(cell, t) for t in {r["target"] for r in bench.runs}}
                       for cell in ALL_CELLS}
    with open(stem + ".json", "w") as f:
        json.dump(data, f, indent=1)
    text = bench.report(machine)
    print(text)
    with open(stem + ".md", "w") as f:
        f.write(text)
    log(f"wrote {stem}.md and {stem}.json")
    return code


if __name__ == "__main__":
    sys.exit(main())
