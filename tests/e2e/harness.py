"""A private headless desktop for end-to-end runs: Xvfb, a D-Bus session bus of its own, openbox,
dunst and a tint2 tray, started for one test run and ended exactly, process by process."""

import json
import os
import select
import shutil
import signal
import subprocess
import tempfile
import time

BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path={socket}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""

# Variables of another desktop session that must not leak into ours.
INHERITED = ("DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "DBUS_SESSION_BUS_ADDRESS",
             "SESSION_MANAGER", "XDG_SESSION_ID", "XDG_SESSION_TYPE", "XDG_SESSION_CLASS",
             "XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP", "DESKTOP_SESSION", "QT_QPA_PLATFORM",
             "QT_QPA_PLATFORMTHEME", "GNOME_DESKTOP_SESSION_ID", "KDE_FULL_SESSION",
             "XDG_CONFIG_DIRS", "XDG_DATA_DIRS")


class HarnessError(RuntimeError):
    pass


def wait_until(predicate, timeout, interval=0.05, what="condition"):
    """Polls `predicate` until it returns a true value, which is returned; raises on time-out."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise HarnessError(f"timed out after {timeout:.1f} s waiting for {what}")
        time.sleep(interval)


def _exe_of(pid):
    try:
        return os.readlink(f"/proc/{pid}/exe")
    except OSError:
        return None


class Tracked:
    """One process the harness started, with the executable it must still be running."""

    def __init__(self, name, popen):
        self.name = name
        self.popen = popen
        self.pid = popen.pid
        self.exe = None

    def resolve(self, timeout=5):
        """Records the executable once exec has happened (or the process has already ended)."""
        wait_until(lambda: _exe_of(self.pid) or self.popen.poll() is not None, timeout,
                   what=f"{self.name} to start")
        self.exe = _exe_of(self.pid)

    def alive(self):
        if self.popen.poll() is not None:
            return False
        exe = _exe_of(self.pid)
        return exe is not None and (self.exe is None or exe == self.exe)

    def stop(self, grace=3.0):
        """TERM, then KILL after `grace` seconds; only while the PID still runs our program."""
        if self.alive():
            os.kill(self.pid, signal.SIGTERM)
            try:
                self.popen.wait(timeout=grace)
            except subprocess.TimeoutExpired:
                if self.alive():
                    os.kill(self.pid, signal.SIGKILL)
                self.popen.wait(timeout=5)
        else:
            self.popen.poll()


class Desktop:
    """Use as a context manager; `env` is the environment for programs on this desktop."""

    def __init__(self, results_dir=None, size="1280x800x24"):
        self.size = size
        self.results_dir = results_dir
        self.processes = []
        self.root = None
        self.env = None
        self.display = None
        self.bus_address = None
        self._monitor_log = None
        self.ended = []  # (name, pid, exe) of every process ended by close()

    # --- start-up ---------------------------------------------------------------------------

    def __enter__(self):
        try:
            self._start()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def _spawn(self, name, argv, env, **kwargs):
        log = open(os.path.join(self.root, f"{name}.log"), "wb")
        kwargs.setdefault("stdout", log)
        kwargs.setdefault("stderr", subprocess.STDOUT)
        popen = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL,
                                 start_new_session=True, **kwargs)
        log.close()
        tracked = Tracked(name, popen)
        self.processes.append(tracked)
        tracked.resolve()
        return tracked

    def _read_fd_line(self, fd, proc, what, timeout=15):
        deadline = time.monotonic() + timeout
        data = b""
        while b"\n" not in data:
            remaining = deadline - time.monotonic()
            if remaining <= 0 or not proc.alive():
                raise HarnessError(f"{what} did not start")
            ready, _, _ = select.select([fd], [], [], min(remaining, 0.2))
            if ready:
                chunk = os.read(fd, 256)
                if not chunk:
                    raise HarnessError(f"{what} closed its descriptor")
                data += chunk
        return data.split(b"\n", 1)[0].decode().strip()

    def _start(self):
        self.root = tempfile.mkdtemp(prefix="velmora-e2e-")
        runtime = os.path.join(self.root, "runtime")
        os.mkdir(runtime, 0o700)
        os.chmod(runtime, 0o700)
        for sub in ("config", "cache", "data", "state", "sysconf", "home"):
            os.mkdir(os.path.join(self.root, sub))

        base = {k: v for k, v in os.environ.items() if k not in INHERITED}
        base.update(XDG_RUNTIME_DIR=runtime,
                    XDG_CONFIG_HOME=os.path.join(self.root, "config"),
                    XDG_CACHE_HOME=os.path.join(self.root, "cache"),
                    XDG_DATA_HOME=os.path.join(self.root, "data"),
                    XDG_STATE_HOME=os.path.join(self.root, "state"),
                    XDG_CONFIG_DIRS="/etc/xdg",
                    XDG_DATA_DIRS="/usr/local/share:/usr/share",
                    NO_AT_BRIDGE="1", LANG="C.UTF-8", LC_ALL="C.UTF-8")

        # 1. X server; the display number arrives once it accepts clients.
        read_fd, write_fd = os.pipe()
        try:
            xvfb = self._spawn("xvfb", ["Xvfb", "-displayfd", str(write_fd), "-screen", "0",
                                        self.size, "-nolisten", "tcp", "-noreset"],
                               base, pass_fds=(write_fd,))
            os.close(write_fd)
            write_fd = None
            self.display = ":" + self._read_fd_line(read_fd, xvfb, "Xvfb")
        finally:
            if write_fd is not None:
                os.close(write_fd)
            os.close(read_fd)
        base["DISPLAY"] = self.display

        # 2. A session bus that starts nothing by itself.
        bus_dir = os.path.join(runtime, "bus")
        os.mkdir(bus_dir, 0o700)
        config = os.path.join(self.root, "session-bus.conf")
        with open(config, "w") as f:
            f.write(BUS_CONFIG.format(socket=os.path.join(bus_dir, "socket")))
        read_fd, write_fd = os.pipe()
        try:
            bus = self._spawn("dbus", ["dbus-daemon", f"--config-file={config}", "--nofork",
                                       f"--print-address={write_fd}"], base,
                              pass_fds=(write_fd,))
            os.close(write_fd)
            write_fd = None
            self.bus_address = self._read_fd_line(read_fd, bus, "dbus-daemon")
        finally:
            if write_fd is not None:
                os.close(write_fd)
            os.close(read_fd)
        base["DBUS_SESSION_BUS_ADDRESS"] = self.bus_address
        self.env = base

        # Every notification call on the bus, for checks that something was NOT sent.
        self._monitor_log = os.path.join(self.root, "dbus-monitor.log")
        self._spawn("dbus-monitor", ["dbus-monitor", "--session",
                                     "interface='org.freedesktop.Notifications',member='Notify'"],
                    base)
        wait_until(lambda: self._monitor_ready(), 10, what="dbus-monitor")

        # 3. Window manager.
        self._spawn("openbox", ["openbox", "--sm-disable"], base)
        wait_until(lambda: self._wm_ready(), 15, what="openbox")

        # 4. Notification daemon.
        self._spawn("dunst", ["dunst"], base)
        wait_until(lambda: self._has_owner("org.freedesktop.Notifications"), 15, what="dunst")

        # 5. Tray host with a task bar, before any program creates its icon.
        self._spawn("tint2", ["tint2"], base)
        wait_until(lambda: self._tray_ready(), 15, what="tint2's system tray")

        # Programs under test read only their own configuration.
        self.env = dict(base, XDG_CONFIG_DIRS=os.path.join(self.root, "sysconf"),
                        QT_QPA_PLATFORM="xcb")

    def _monitor_ready(self):
        try:
            with open(self._monitor_log, "rb") as f:
                return b"NameAcquired" in f.read() or os.path.getsize(self._monitor_log) > 0
        except OSError:
            return False

    def _wm_ready(self):
        out = self.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], check=False).stdout
        if "window id" not in out:
            return False
        return self.run(["wmctrl", "-m"], check=False).returncode == 0

    def _has_owner(self, name):
        out = self.run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                        "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                        f"string:{name}"], check=False).stdout
        return "boolean true" in out

    def _tray_ready(self):
        with open(os.path.join(self.root, "tint2.log"), "rb") as f:
            log = f.read().decode(errors="replace").lower()
        return "systray started" in log

    # --- helpers for tests ------------------------------------------------------------------

    def run(self, argv, check=True, timeout=20, input=None):
        """Runs a short-lived X or D-Bus client on this desktop and returns its result."""
        result = subprocess.run(argv, env=self.env, capture_output=True, text=True,
                                timeout=timeout, input=input)
        if check and result.returncode != 0:
            raise HarnessError(f"{' '.join(argv)} failed ({result.returncode}): {result.stderr}")
        return result

    def screenshot(self, path, window=None):
        target = ["-window", window if window else "root"]
        self.run(["import", *target, path], timeout=30)
        return path

    def notifications_sent(self):
        """The Notify calls seen on the bus so far (raw dbus-monitor text)."""
        with open(self._monitor_log, "rb") as f:
            return f.read().decode(errors="replace")

    def dunst_history(self):
        """(summary, body) of every notification dunst received, after closing the open ones."""
        self.run(["dunstctl", "close-all"])
        out = self.run(["dunstctl", "history"]).stdout
        items = json.loads(out)["data"][0]
        return [(item["summary"]["data"], item["body"]["data"]) for item in items]

    def close(self):
        """Ends the processes we started, newest first; copies logs to the results folder."""
        for tracked in reversed(self.processes):
            try:
                tracked.stop()
            except Exception:  # noqa: BLE001 - keep ending the others
                pass
        leftovers = [t.name for t in self.processes if t.alive()]
        self.ended += [(t.name, t.pid, t.exe) for t in self.processes]
        if self.root and self.results_dir:
            os.makedirs(self.results_dir, exist_ok=True)
            for name in os.listdir(self.root):
                if name.endswith(".log"):
                    shutil.copy(os.path.join(self.root, name),
                                os.path.join(self.results_dir, "desktop-" + name))
        if self.root:
            shutil.rmtree(self.root, ignore_errors=True)
            self.root = None
        self.processes = []
        if leftovers:
            raise HarnessError("still running after KILL: " + ", ".join(leftovers))
