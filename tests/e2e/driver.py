"""What an end-to-end test drives and watches: the program and its output lines, the settings
file, a loopback sign-in server, the endpoint, and the program's windows on the desktop."""

import hashlib
import http.client
import http.server
import json
import os
import plistlib
import re
import secrets
import signal
import socket
import subprocess
import threading
import time

import aes128
from harness import HarnessError, wait_until

SIGN_IN_PATH = "/velmora/printservice/authbyuserpwd2"
TRANSPORT_KEY = "7e4b1f90c3a5d862"
STORAGE_KEY = "QuietHarborOak"


class CheckFailed(AssertionError):
    pass


def check(condition, message):
    if not condition:
        raise CheckFailed(message)


def passed(message):
    print(f"PASS: {message}", flush=True)


# --- cipher and settings file ---------------------------------------------------------------

def key_bytes(key_text):
    """The program's key: the low byte of each of the first 16 UTF-16 code units, zero-padded."""
    units = key_text.encode("utf-16-le")
    codes = [units[i] for i in range(0, len(units), 2)][:16]
    return bytes(codes + [0] * (16 - len(codes)))


def aes_hex(plain, key_text):
    """AES-128-ECB with PKCS#7 of the UTF-8 text, as lower-case hex (the program's cipher)."""
    return aes128.encrypt_ecb(key_bytes(key_text), plain.encode()).hex()


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def write_settings(path, server, user, password, mac, port, remember=True):
    """A settings file as the spool side and the program share it, with the endpoint's port."""
    values = {
        "AuthMode": "", "ServerIp": server, "UserName": user,
        "PassWord": aes_hex(password, STORAGE_KEY) if password else "", "MAC": mac,
        "ServerIP_Mode": "0", "SelectedPrinter": "", "select_printer_name": "",
        "rememberPassword": "true" if remember else "false", "WebListenPort": str(port),
    }
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        plistlib.dump({"velmora": values}, f, fmt=plistlib.FMT_XML)


def read_settings(path):
    with open(path, "rb") as f:
        return plistlib.load(f)["velmora"]


def write_client_conf(config_home, settings_file, shared_text):
    folder = os.path.join(config_home, "velmora")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "client.conf"), "w") as f:
        f.write(f"[settings]\nfile={settings_file}\n[endpoint]\nsharedText={shared_text}\n")


# --- sign-in server -------------------------------------------------------------------------

def _parse_form(content_type, body):
    match = re.search(r"boundary=(\S+)", content_type or "")
    if not match:
        return None
    boundary = match.group(1).strip('"').encode()
    fields = []
    for part in body.split(b"--" + boundary)[1:]:
        if part.startswith(b"--"):
            break
        head, _, value = part.partition(b"\r\n\r\n")
        name = re.search(rb'name="([^"]*)"', head)
        fields.append((name.group(1).decode() if name else None,
                       value[:-2].decode() if value.endswith(b"\r\n") else value.decode()))
    return fields


class SignInServer:
    """A sign-in server on 127.0.0.1 that accepts or refuses every request and records it."""

    REFUSAL = "账号已停用 (e2e)"

    def __init__(self):
        self.mode = "accept"
        self.requests = []
        self._lock = threading.Lock()
        outer = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_POST(self):  # noqa: N802 - http.server's naming
                length = int(self.headers.get("content-length") or 0)
                body = self.rfile.read(length)
                fields = _parse_form(self.headers.get("content-type"), body)
                with outer._lock:
                    outer.requests.append({"path": self.path, "fields": fields})
                    mode = outer.mode
                if self.path != SIGN_IN_PATH:
                    self.send_response(404)
                    self.end_headers()
                    return
                answer = {"code": "01"} if mode == "accept" else {"code": "02",
                                                                  "err": SignInServer.REFUSAL}
                data = json.dumps(answer, ensure_ascii=False).encode()
                self.send_response(200)
                self.send_header("content-type", "application/json; charset=utf-8")
                self.send_header("content-length", str(len(data)))
                self.end_headers()
                self.wfile.write(data)

            def log_message(self, *args):
                pass

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.port = self.httpd.server_address[1]
        self.address = f"127.0.0.1:{self.port}"
        self._thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self._thread.start()

    def recorded(self):
        with self._lock:
            return list(self.requests)

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


# --- the endpoint ---------------------------------------------------------------------------

def post_report(port, message, shared_text=None, headers=None):
    """POSTs a JSON report to /localNotify; signed with `shared_text` when given."""
    body = json.dumps(message, ensure_ascii=False).encode()
    all_headers = {"content-type": "application/json"}
    if shared_text is not None:
        ts = str(time.time_ns() // 1_000_000)
        all_headers["x-auth-ts"] = ts
        all_headers["x-auth-nonce"] = hashlib.sha256((shared_text + ts).encode()).hexdigest()
    all_headers.update(headers or {})
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=20)
    try:
        conn.request("POST", "/localNotify", body=body, headers=all_headers)
        response = conn.getresponse()
        return response.status, response.read().decode()
    finally:
        conn.close()


def endpoint_accepts(port):
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=0.5):
            return True
    except OSError:
        return False


# --- the program ----------------------------------------------------------------------------

class Program:
    """The program under test, its standard-output lines read from a pipe as they come."""

    def __init__(self, desktop, argv, log_path):
        env = dict(desktop.env)
        # Qt's system libraries keep caches for the life of the process; leak reports of a GUI
        # process say nothing about the program.
        env.setdefault("ASAN_OPTIONS", "detect_leaks=0:abort_on_error=0")
        env.setdefault("UBSAN_OPTIONS", "print_stacktrace=1:halt_on_error=1")
        self.lines = []
        self._cond = threading.Condition()
        self._stderr = open(log_path, "wb")
        self.popen = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL,
                                      stdout=subprocess.PIPE, stderr=self._stderr,
                                      start_new_session=True)
        self.pid = self.popen.pid
        self.log_path = log_path
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def _read(self):
        for raw in self.popen.stdout:
            line = raw.decode("utf-8", errors="replace").rstrip("\r\n")
            print(f"    [{self.pid}] {line}", flush=True)
            with self._cond:
                self.lines.append(line)
                self._cond.notify_all()
        with self._cond:
            self._cond.notify_all()

    def mark(self):
        """Index of the next line: waits from a mark see only lines printed after it."""
        with self._cond:
            return len(self.lines)

    def since(self, mark):
        with self._cond:
            return self.lines[mark:]

    def wait_line(self, wanted, timeout=20, after=0):
        """Index of the first line from `after` on that equals `wanted` (or satisfies it)."""
        matches = wanted if callable(wanted) else (lambda line: line == wanted)
        deadline = time.monotonic() + timeout
        with self._cond:
            while True:
                for i in range(after, len(self.lines)):
                    if matches(self.lines[i]):
                        return i
                remaining = deadline - time.monotonic()
                if remaining <= 0:
                    raise CheckFailed(f"no line {wanted!r} within {timeout} s; "
                                      f"lines since: {self.lines[after:]}")
                if self.popen.poll() is not None and not self._reader.is_alive():
                    raise CheckFailed(f"program ended ({self.popen.returncode}) before printing "
                                      f"{wanted!r}; lines since: {self.lines[after:]}")
                self._cond.wait(min(remaining, 0.2))

    def alive(self):
        return self.popen.poll() is None

    def wait_exit(self, timeout=20):
        try:
            return self.popen.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise CheckFailed(f"program still running after {timeout} s") from None

    def stop(self):
        if self.popen.poll() is None:
            os.kill(self.pid, signal.SIGTERM)
            try:
                self.popen.wait(timeout=5)
            except subprocess.TimeoutExpired:
                if self.popen.poll() is None:
                    os.kill(self.pid, signal.SIGKILL)
                self.popen.wait(timeout=5)
        self._reader.join(timeout=5)
        self._stderr.close()


# --- windows --------------------------------------------------------------------------------

def _ids(text):
    return [int(x, 16) for x in re.findall(r"0x[0-9a-fA-F]+", text)]


class Screen:
    """X queries and input through the standard X tools of the desktop."""

    def __init__(self, desktop):
        self.d = desktop

    def windows_of(self, pid):
        out = self.d.run(["xdotool", "search", "--pid", str(pid)], check=False).stdout
        return [int(x) for x in out.split()]

    def info(self, wid):
        out = self.d.run(["xwininfo", "-id", str(wid)], check=False).stdout
        if not out:
            return None

        def num(label):
            m = re.search(label + r":\s+(-?\d+)", out)
            return int(m.group(1)) if m else None

        return {"x": num("Absolute upper-left X"), "y": num("Absolute upper-left Y"),
                "width": num("Width"), "height": num("Height"),
                "viewable": "IsViewable" in out,
                "override": bool(re.search(r"Override Redirect State:\s+yes", out))}

    def prop(self, wid, name):
        return self.d.run(["xprop", "-id", str(wid), name], check=False).stdout

    def root_prop(self, name):
        return self.d.run(["xprop", "-root", name], check=False).stdout

    def client_list(self):
        return _ids(self.root_prop("_NET_CLIENT_LIST").partition("#")[2])

    def active_window(self):
        ids = _ids(self.root_prop("_NET_ACTIVE_WINDOW").partition("#")[2])
        return ids[0] if ids else None

    def input_focus(self):
        """The window holding the X input focus (openbox may leave _NET_ACTIVE_WINDOW stale)."""
        out = self.d.run(["xdotool", "getwindowfocus", "-f"], check=False).stdout.strip()
        return int(out) if out.isdigit() else None

    def workarea(self):
        text = self.root_prop("_NET_WORKAREA").partition("=")[2]
        x, y, w, h = [int(v) for v in text.replace(",", " ").split()[:4]]
        return x, y, w, h

    def frame_extents(self, wid):
        text = self.prop(wid, "_NET_FRAME_EXTENTS").partition("=")[2]
        values = [int(v) for v in text.replace(",", " ").split()]
        return tuple(values) if len(values) == 4 else (0, 0, 0, 0)

    def net_wm_state(self, wid):
        return self.prop(wid, "_NET_WM_STATE")

    def title(self, wid):
        """(WM_NAME, _NET_WM_NAME) as xprop shows them; '' when a property is absent."""
        def value(name):
            out = self.prop(wid, name)
            m = re.search(r"=\s*(.*)$", out.strip())
            if not m:
                return ""
            text = m.group(1)
            return json.loads(text) if text.startswith('"') else text
        return value("WM_NAME"), value("_NET_WM_NAME")

    def max_size(self, wid):
        out = self.prop(wid, "WM_NORMAL_HINTS")
        m = re.search(r"program specified maximum size:\s*(\d+) by (\d+)", out)
        return (int(m.group(1)), int(m.group(2))) if m else None

    def is_shown(self, wid):
        info = self.info(wid)
        return bool(info and info["viewable"] and wid in self.client_list())

    def is_hidden(self, wid):
        """Hidden to the tray: unmapped and no longer managed (a minimised window stays listed)."""
        info = self.info(wid)
        return bool(info and not info["viewable"] and wid not in self.client_list())

    def main_window(self, pid, timeout=30):
        """The program's managed top-level window, once it is on screen."""
        def find():
            listed = set(self.client_list())
            for wid in self.windows_of(pid):
                if wid in listed and self.is_shown(wid):
                    return wid
            return None
        return wait_until(find, timeout, interval=0.2, what="the program's window")

    def tray_icon(self, pid, timeout=20):
        """The program's icon window docked in the tray: viewable, small, not managed (Qt
        makes it override-redirect)."""
        def find():
            listed = set(self.client_list())
            for wid in self.windows_of(pid):
                info = self.info(wid)
                if (info and info["viewable"] and wid not in listed
                        and info["width"] <= 64 and info["height"] <= 64):
                    return wid
            return None
        return wait_until(find, timeout, interval=0.2, what="the tray icon")

    def popup_menu(self, pid, timeout=10):
        def find():
            for wid in self.windows_of(pid):
                info = self.info(wid)
                if (info and info["viewable"] and info["override"] and info["height"] >= 30
                        and info["width"] >= 40):
                    return wid
            return None
        return wait_until(find, timeout, interval=0.1, what="the tray menu")

    def click(self, wid, x, y, button=1):
        self.d.run(["xdotool", "mousemove", "--window", str(wid), str(x), str(y),
                    "click", str(button)])

    def key(self, *keys, window=None):
        target = ["--window", str(window)] if window else []
        self.d.run(["xdotool", "key", "--clearmodifiers", *target, *keys])

    def type(self, text):
        self.d.run(["xdotool", "type", "--delay", "50", text], timeout=60)

    def screenshot_ppm(self, wid):
        """(width, height, rgb bytes) of a window's content."""
        data = subprocess.run(["import", "-window", str(wid), "-depth", "8", "ppm:-"], env=self.d.env,
                              capture_output=True, check=True, timeout=30).stdout
        header = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", data)
        if not header or header.group(3) != b"255":
            raise HarnessError("unexpected screenshot format")
        return int(header.group(1)), int(header.group(2)), data[header.end():]


def new_shared_text():
    return secrets.token_hex(15)
