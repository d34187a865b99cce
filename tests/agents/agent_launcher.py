#!/usr/bin/env python3
"""The agent launcher: starts snmpd and snmpsimd (and snmpwalk, snmpbulkwalk
and the JSON output check, which tests compare with) on the Linux side for
test programs that run under Wine, where a Windows program cannot start and
stop a Linux one.

    agent_launcher.py start STATE_DIR   starts the launcher in the background
                                        and returns once it listens
    agent_launcher.py stop STATE_DIR    ends it and every agent it runs
    agent_launcher.py serve STATE_DIR   runs it in the foreground (for
                                        running a Windows test by hand)

ctest starts it for the Windows tests (the agent_launcher fixture). It
listens on 127.0.0.1 and a free TCP port and writes "PORT TOKEN" to
STATE_DIR/endpoint, readable by its user only; the tests find that file
through ORVALINK_AGENT_LAUNCHER. Started with `start`, it also ends by itself
once the process that started it (ctest) has gone.

One connection runs one agent and lives as long as it. The client sends
lines of text (UTF-8, no control characters in a value):

    token TOKEN             first, always: the token of the endpoint file
    program NAME            snmpd, snmpsimd, snmpwalk or snmpbulkwalk (which
                            tests compare with), looked up on the launcher's
                            PATH, or
                            check_output_schema (tests/cli/check_output_schema.py,
                            which checks what `orvalink --json` printed)
    arg VALUE               each argument after the program's name, in order
    env NAME=VALUE          added to the launcher's environment (the names
                            the agents use only)
    log PATH                the agent's stdout and stderr are appended there
    start

and is answered "started PID" or "refused REASON". "exited STATUS" follows
when the agent ends (128 + the signal's number when a signal ended it). The client's "stop", or the connection's end (the test
program ended, however), stops the agent: SIGTERM, then SIGKILL after five
seconds. Two questions have a connection of their own: "find NAME" answers
"found PATH" or "missing", "user" answers "root" or "other", and "share
PATH" opens the folder PATH to every user (snmpsimd, run as root, runs as
nobody, which must read its data and write its cache) and answers "shared"
or "refused REASON". Paths are the Linux ones; the client translates its
own.

Nothing but these programs is started, and only for a client that knows the
token, so another user of the machine cannot make the launcher run anything.
"""

import ctypes
import hmac
import os
import secrets
import select
import shutil
import signal
import socket
import subprocess
import sys
import threading
import time

# The programs started by name, each found on the launcher's PATH, and the
# command for each one of this tree's own.
PROGRAMS = ("snmpd", "snmpsimd", "snmpwalk", "snmpbulkwalk", "check_output_schema")
# Debian's python3, which has the jsonschema module (python3-jsonschema).
SYSTEM_PYTHON = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable
OWN_PROGRAMS = {
    "check_output_schema": [SYSTEM_PYTHON, os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "cli", "check_output_schema.py")],
}
ENVIRONMENT_NAMES = ("SNMP_PERSISTENT_DIR", "MIBS", "MIBDIRS")
STOP_GRACE_SECONDS = 5
START_WAIT_SECONDS = 10

agents_lock = threading.Lock()
agents = set()  # subprocess.Popen of every agent running


def die_with_launcher():
    """Runs in the agent before exec: SIGTERM when the launcher thread that
    started it ends, so no agent outlives a launcher that was killed."""
    PR_SET_PDEATHSIG = 1
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


def stop_agent(agent):
    """Ends the agent (SIGTERM, then SIGKILL) and returns its exit status,
    128 + the signal's number when a signal ended it."""
    if agent.poll() is None:
        agent.terminate()
        try:
            agent.wait(STOP_GRACE_SECONDS)
        except subprocess.TimeoutExpired:
            agent.kill()
            agent.wait()
    return agent.returncode if agent.returncode >= 0 else 128 - agent.returncode


class Connection:
    """One client: reads its request line by line, answers it."""

    def __init__(self, sock, token):
        self.sock = sock
        self.token = token
        self.buffer = b""

    def line(self, timeout=None):
        """The next line without its end; None at the connection's end or
        when timeout seconds pass first."""
        deadline = None if timeout is None else time.monotonic() + timeout
        while b"\n" not in self.buffer:
            if deadline is not None:
                left = deadline - time.monotonic()
                if left <= 0 or not select.select([self.sock], [], [], left)[0]:
                    return None
            data = self.sock.recv(4096)
            if not data:
                return None
            self.buffer += data
        line, self.buffer = self.buffer.split(b"\n", 1)
        return line.decode("utf-8", "replace").rstrip("\r")

    def send(self, text):
        try:
            self.sock.sendall((text + "\n").encode("utf-8"))
        except OSError:
            pass

    def serve(self):
        try:
            first = self.line(timeout=30)
            if first is None or not first.startswith("token ") or not hmac.compare_digest(
                    first[len("token "):].encode(), self.token.encode()):
                self.send("refused token")
                return
            self.request()
        finally:
            self.sock.close()

    def request(self):
        program, args, env, log = None, [], {}, None
        while True:
            line = self.line(timeout=30)
            if line is None:
                return
            verb, _, value = line.partition(" ")
            if verb == "find":
                path = None
                if value in OWN_PROGRAMS:
                    path = OWN_PROGRAMS[value][-1]
                elif value in PROGRAMS:
                    path = shutil.which(value)
                self.send("found " + path if path else "missing")
                return
            if verb == "user":
                self.send("root" if os.geteuid() == 0 else "other")
                return
            if verb == "share":
                self.share(value)
                return
            if verb == "program":
                program = value
            elif verb == "arg":
                args.append(value)
            elif verb == "env":
                name, _, setting = value.partition("=")
                if name not in ENVIRONMENT_NAMES:
                    self.send("refused environment variable " + name)
                    return
                env[name] = setting
            elif verb == "log":
                log = value
            elif verb == "start":
                self.run(program, args, env, log)
                return
            else:
                self.send("refused unknown request " + verb)
                return

    def share(self, path):
        if not os.path.isabs(path) or os.path.islink(path) or not os.path.isdir(path):
            self.send("refused share: %s is not a folder" % path)
            return
        try:
            os.chmod(path, 0o777)
        except OSError as error:
            self.send("refused share %s: %s" % (path, error.strerror))
            return
        self.send("shared")

    def run(self, program, args, env, log):
        if program not in PROGRAMS:
            self.send("refused program %s: only %s" % (program, ", ".join(PROGRAMS)))
            return
        command = OWN_PROGRAMS.get(program)
        if command is None:
            path = shutil.which(program)
            if path is None:
                self.send("refused %s: not found on PATH" % program)
                return
            command = [path]
        if not log or not os.path.isabs(log):
            self.send("refused log: an absolute path is needed")
            return
        try:
            output = open(log, "ab")
        except OSError as error:
            self.send("refused log %s: %s" % (log, error.strerror))
            return
        try:
            agent = subprocess.Popen(command + args, stdin=subprocess.DEVNULL, stdout=output,
                                     stderr=subprocess.STDOUT, env=dict(os.environ, **env),
                                     preexec_fn=die_with_launcher)
        except OSError as error:
            self.send("refused %s: %s" % (program, error.strerror))
            return
        finally:
            output.close()
        with agents_lock:
            agents.add(agent)
        self.send("started %d" % agent.pid)
        try:
            self.watch(agent)
        finally:
            status = stop_agent(agent)
            with agents_lock:
                agents.discard(agent)
            self.send("exited %d" % status)

    def watch(self, agent):
        """Returns once the agent has ended, or the client asked to stop it
        or went away."""
        while agent.poll() is None:
            if not select.select([self.sock], [], [], 0.1)[0]:
                continue
            try:
                data = self.sock.recv(4096)
            except OSError:
                return
            if not data:
                return
            self.buffer += data
            lines = self.buffer.split(b"\n")
            self.buffer = lines.pop()
            if any(line.strip() == b"stop" for line in lines):
                return


def write_private(path, text):
    """Writes text to path, readable and writable by this user only."""
    temporary = path + ".new"
    descriptor = os.open(temporary, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
    with os.fdopen(descriptor, "w") as out:
        out.write(text)
    os.replace(temporary, path)


def process_alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    except PermissionError:
        return True
    return True


def serve(state_dir, watched_pid=None):
    """Listens until SIGTERM, or until watched_pid has gone."""
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(64)
    listener.settimeout(1.0)
    token = secrets.token_hex(16)
    stopping = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: stopping.set())
    signal.signal(signal.SIGINT, lambda *_: stopping.set())
    write_private(os.path.join(state_dir, "pid"), "%d\n" % os.getpid())
    write_private(os.path.join(state_dir, "endpoint"),
                  "%d %s\n" % (listener.getsockname()[1], token))
    print("agent launcher %d listening on 127.0.0.1:%d" % (os.getpid(), listener.getsockname()[1]),
          flush=True)
    try:
        while not stopping.is_set():
            if watched_pid is not None and not process_alive(watched_pid):
                break
            try:
                sock, _ = listener.accept()
            except socket.timeout:
                continue
            except InterruptedError:
                continue
            sock.setblocking(True)
            threading.Thread(target=Connection(sock, token).serve, daemon=True).start()
    finally:
        listener.close()
        for name in ("endpoint", "pid"):
            try:
                os.remove(os.path.join(state_dir, name))
            except FileNotFoundError:
                pass
        with agents_lock:
            running = list(agents)
        for agent in running:
            stop_agent(agent)


def launcher_pid(state_dir):
    """The pid of the launcher that state_dir records, if it still runs."""
    try:
        with open(os.path.join(state_dir, "pid")) as file:
            pid = int(file.read().strip())
        with open("/proc/%d/cmdline" % pid, "rb") as file:
            if b"agent_launcher" not in file.read():
                return None
    except (OSError, ValueError):
        return None
    return pid


def stop(state_dir):
    pid = launcher_pid(state_dir)
    if pid is None:
        return 0
    os.kill(pid, signal.SIGTERM)
    deadline = time.monotonic() + STOP_GRACE_SECONDS + 5
    while process_alive(pid) and time.monotonic() < deadline:
        time.sleep(0.05)
    return 0


def start(state_dir):
    """Starts serve() in a detached process and returns once it listens."""
    stop(state_dir)
    endpoint = os.path.join(state_dir, "endpoint")
    try:
        os.remove(endpoint)
    except FileNotFoundError:
        pass
    watched = os.getppid()
    if os.fork() == 0:
        os.setsid()
        if os.fork() != 0:
            os._exit(0)
        log = os.open(os.path.join(state_dir, "launcher.log"),
                      os.O_WRONLY | os.O_CREAT | os.O_APPEND, 0o600)
        null = os.open(os.devnull, os.O_RDONLY)
        os.dup2(null, 0)
        os.dup2(log, 1)
        os.dup2(log, 2)
        try:
            serve(state_dir, watched)
        finally:
            os._exit(0)
    deadline = time.monotonic() + START_WAIT_SECONDS
    while time.monotonic() < deadline:
        if os.path.exists(endpoint):
            print("agent launcher ready: " + endpoint)
            return 0
        time.sleep(0.05)
    print("agent launcher did not start; see " + os.path.join(state_dir, "launcher.log"),
          file=sys.stderr)
    return 1


def main(argv):
    if len(argv) != 3 or argv[1] not in ("start", "stop", "serve"):
        print(__doc__.split("\n\n")[1], file=sys.stderr)
        return 2
    state_dir = os.path.abspath(argv[2])
    os.makedirs(state_dir, mode=0o700, exist_ok=True)
    os.chmod(state_dir, 0o700)
    if argv[1] == "start":
        return start(state_dir)
    if argv[1] == "stop":
        return stop(state_dir)
    serve(state_dir)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
