#!/usr/bin/env python3
"""How long `orvalink exporter` takes to stop on SIGTERM under load.

1,000 probes on 64 connections over 16 targets: 12 live printers (snmpsimd
serving the demo recording on 12 ports), 2 silent addresses (sockets that
never answer) and 2 closed ports. Half-way through, the exporter gets
SIGTERM; the script prints how long it took to end against the scrape
timeout, and how the probes in flight at that moment were answered (every
one of a live printer should say orvalink_up 1).

    bench/exporter_stop.py [BIN]     (default build/default/bin)
"""
import os
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BIN = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build/default/bin")
SCRAPE_TIMEOUT = 10
PROBES = 1000
CONNECTIONS = 64


def free_udp_socket():
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind(("127.0.0.1", 0))
    return s


def main():
    work = tempfile.mkdtemp(prefix="orvalink-stop-")
    os.chmod(work, 0o755)  # run as root, snmpsimd drops to nobody, who must read its data
    os.makedirs(os.path.join(work, "data"))
    os.makedirs(os.path.join(work, "cache"))
    os.chmod(os.path.join(work, "cache"), 0o777)
    with open(os.path.join(ROOT, "tests/data/demo/harbor.snmprec")) as src, \
            open(os.path.join(work, "data/harbor.snmprec"), "w") as dst:
        dst.write(src.read())
    # Ports for the live agent, picked free and released just before it binds them.
    picked = [free_udp_socket() for _ in range(12)]
    live = [s.getsockname()[1] for s in picked]
    for s in picked:
        s.close()
    agent = subprocess.Popen(
        ["snmpsimd", "--data-dir=" + os.path.join(work, "data"),
         "--cache-dir=" + os.path.join(work, "cache"), "--logging-method=null"] +
        (["--process-user=nobody", "--process-group=nogroup"] if os.geteuid() == 0 else []) +
        ["--agent-udpv4-endpoint=127.0.0.1:%d" % p for p in live],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    silent = [free_udp_socket() for _ in range(2)]
    closed_sockets = [free_udp_socket() for _ in range(2)]
    closed = [s.getsockname()[1] for s in closed_sockets]
    for s in closed_sockets:
        s.close()
    with open(os.path.join(work, "exporter.yml"), "w") as config:
        config.write("auths:\n  harbor:\n    community: harbor\n")
    time.sleep(2)
    exporter = subprocess.Popen(
        [os.path.join(BIN, "orvalink"), "exporter", "--listen", "127.0.0.1:0",
         "--config", os.path.join(work, "exporter.yml"),
         "--module", os.path.join(BIN, "orvalink_provider.so")],
        stderr=subprocess.PIPE, text=True)
    line = exporter.stderr.readline()
    port = int(line.split("127.0.0.1:")[1].split("/")[0])

    targets = (["127.0.0.1:%d" % p for p in live] +
               ["127.0.0.1:%d" % s.getsockname()[1] for s in silent] +
               ["127.0.0.1:%d" % p for p in closed])
    kinds = {t: ("live" if i < 12 else "silent" if i < 14 else "closed")
             for i, t in enumerate(targets)}
    results = []
    sent = [0]
    lock = threading.Lock()

    def worker(i):
        while True:
            with lock:
                if sent[0] >= PROBES:
                    return
                n = sent[0]
                sent[0] += 1
            target = targets[(i + n) % len(targets)]
            request = urllib.request.Request(
                "http://127.0.0.1:%d/probe?target=%s&auth=harbor" % (port, target),
                headers={"X-Prometheus-Scrape-Timeout-Seconds": str(SCRAPE_TIMEOUT)})
            start = time.time()
            try:
                body = urllib.request.urlopen(request, timeout=30).read().decode()
                up = "\norvalink_up 1\n" in body
            except Exception:
                up = None  # refused or cut off
            results.append((kinds[target], up, start, time.time()))

    threads = [threading.Thread(target=worker, args=(i,)) for i in range(CONNECTIONS)]
    for thread in threads:
        thread.start()
    while sent[0] < PROBES // 2:
        time.sleep(0.05)
    stopped_at = time.time()
    exporter.send_signal(signal.SIGTERM)
    exporter.wait()
    took = time.time() - stopped_at
    with lock:
        sent[0] = PROBES
    for thread in threads:
        thread.join()
    agent.kill()

    in_flight = [r for r in results if r[2] < stopped_at <= r[3]]
    live_in_flight = [r for r in in_flight if r[0] == "live"]
    print("exporter stop under load: %.2f s after SIGTERM, scrape timeout %d s (%.2f of it)" %
          (took, SCRAPE_TIMEOUT, took / SCRAPE_TIMEOUT))
    print("probes in flight at SIGTERM: %d; of live printers %d, answered up %d; cut off %d" %
          (len(in_flight), len(live_in_flight), sum(1 for r in live_in_flight if r[1]),
           sum(1 for r in in_flight if r[1] is None)))


if __name__ == "__main__":
    main()
