"""snmpsimd serving recordings on a free port of 127.0.0.1, for the tests
written in Python (the C++ tests use snmpsim_agent.h).

    agent, port = start_agent(work, {"community": "/path/to/x.snmprec"})
    ...
    stop_agent(agent)

Each recording is served under the community given for it.
"""

import os
import shutil
import socket
import subprocess
import time


def free_udp_port():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def start_agent(work, recordings):
    """snmpsimd serving recordings ({community: path}) with its files in
    work; (process, port). Retries on another port when the one picked was
    taken meanwhile; raises SystemExit when snmpsimd does not start."""
    data = os.path.join(work, "data")
    cache = os.path.join(work, "cache")
    os.makedirs(data)
    os.makedirs(cache)
    for community, path in recordings.items():
        shutil.copyfile(path, os.path.join(data, community + ".snmprec"))
    command = ["snmpsimd", "--data-dir=" + data, "--cache-dir=" + cache,
               "--logging-method=stderr"]
    if os.geteuid() == 0:
        # Run as root, snmpsimd drops to nobody, which must read the data and
        # write the cache.
        for folder in (work, data, cache):
            os.chmod(folder, 0o777)
        command += ["--process-user=nobody", "--process-group=nogroup"]
    log_path = os.path.join(work, "snmpsimd.log")
    for _ in range(5):
        port = free_udp_port()
        with open(log_path, "w") as log:
            agent = subprocess.Popen(command + ["--agent-udpv4-endpoint=127.0.0.1:%d" % port],
                                     stdin=subprocess.DEVNULL, stdout=log,
                                     stderr=subprocess.STDOUT)
        for _ in range(300):
            with open(log_path) as text:
                if "Listening at UDP/IPv4 endpoint" in text.read():
                    return agent, port
            if agent.poll() is not None:
                break
            time.sleep(0.1)
        stop_agent(agent)
    with open(log_path) as text:
        print(text.read()[-2000:])
    raise SystemExit("snmpsimd did not start")


def stop_agent(agent):
    agent.terminate()
    try:
        agent.wait(10)
    except subprocess.TimeoutExpired:
        agent.kill()
        agent.wait()
