#!/usr/bin/env python3
"""End-to-end checks of VelmoraDesk on a private headless desktop, one scenario per run:
what a user sees and does, and what the spool component sends and gets back."""

import argparse
import os
import signal
import sys
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import texts  # noqa: E402
from driver import (STORAGE_KEY, TRANSPORT_KEY, CheckFailed, Program, Screen,  # noqa: E402
                    SignInServer, aes_hex, check, endpoint_accepts, free_port,
                    new_shared_text, passed, post_report, read_settings, write_client_conf,
                    write_settings)
from harness import Desktop, HarnessError, wait_until  # noqa: E402

THEME = (0x09, 0xC7, 0xF7)
WINDOW_SIZE = (500, 460)


class Context:
    def __init__(self, desktop, program_path, results):
        self.d = desktop
        self.screen = Screen(desktop)
        self.program_path = program_path
        self.results = results
        self.programs = []
        self.servers = []
        self.shared_text = new_shared_text()
        self.settings_file = os.path.join(desktop.root, "spool", "VirtualFile")
        self.endpoint_port = free_port()
        write_client_conf(desktop.env["XDG_CONFIG_HOME"], self.settings_file, self.shared_text)

    def sign_in_server(self):
        server = SignInServer()
        self.servers.append(server)
        return server

    def start(self, name):
        program = Program(self.d, [self.program_path],
                          os.path.join(self.results, f"{name}.stderr.log"))
        self.programs.append(program)
        return program

    def close(self):
        for program in self.programs:
            program.stop()
        for server in self.servers:
            server.close()

    def sanitizer_reports(self):
        """Logs of programs in which AddressSanitizer or UBSan reported something."""
        found = []
        for program in self.programs:
            with open(program.log_path, "rb") as f:
                text = f.read().decode(errors="replace")
            if "ERROR: AddressSanitizer" in text or "runtime error:" in text:
                found.append(program.log_path)
        return found


# --- shared steps ---------------------------------------------------------------------------

def wait_shown(ctx, wid, timeout=15, what="window shown"):
    wait_until(lambda: ctx.screen.is_shown(wid), timeout, interval=0.1, what=what)


def wait_hidden(ctx, wid, timeout=15, what="window hidden"):
    wait_until(lambda: ctx.screen.is_hidden(wid), timeout, interval=0.1, what=what)
    # Qt reports the deactivation up to 400 ms after the focus left (it waits for a focus-in
    # that may follow), and a late deactivation closes a tray menu opened meanwhile. The
    # program prints nothing for it, so wait out that delay.
    wait_until(lambda: ctx.screen.input_focus() != wid, timeout, interval=0.1,
               what="the window to lose the focus")
    time.sleep(0.5)


def check_skips_task_bar(ctx, wid):
    state = wait_until(lambda: "_NET_WM_STATE_SKIP_TASKBAR" in ctx.screen.net_wm_state(wid)
                       and ctx.screen.net_wm_state(wid), 10, what="skip-task-bar state")
    check("_NET_WM_STATE_SKIP_TASKBAR" in state, f"window not out of the task bar: {state}")


def wait_active(ctx, wid, timeout=15):
    # Both: openbox may leave _NET_ACTIVE_WINDOW naming a window that was hidden.
    wait_until(lambda: ctx.screen.active_window() == wid and ctx.screen.input_focus() == wid,
               timeout, interval=0.1, what="the window to become active")


def tray_menu_pick(ctx, program, item, button=1):
    """Clicks the tray icon, then the menu's first (0) or second (1) item."""
    icon = ctx.screen.tray_icon(program.pid)
    mark = program.mark()
    ctx.screen.click(icon, 5, 5, button)
    program.wait_line(lambda line: line.startswith("eventName: "), 10, after=mark)
    menu = ctx.screen.popup_menu(program.pid)
    info = ctx.screen.info(menu)
    ctx.screen.click(menu, info["width"] // 2, info["height"] * (1 + 2 * item) // 4)
    return mark


def locate_controls(ctx, wid):
    """Centres of the three text fields (white boxes, top to bottom) and of the login button
    (the wide theme-coloured bar under them), found on a screenshot of the window."""
    return find_controls(*ctx.screen.screenshot_ppm(wid))


def find_controls(width, height, rgb):
    def pixel(x, y):
        i = 3 * (y * width + x)
        return rgb[i], rgb[i + 1], rgb[i + 2]

    def is_white(p):
        return p == (255, 255, 255)

    def is_theme(p):
        return sum(abs(a - b) for a, b in zip(p, THEME)) < 24

    # The fields' left edge: the leftmost start of a long run of white in any row.
    left = None
    for y in range(height):
        run = 0
        for x in range(width):
            run = run + 1 if is_white(pixel(x, y)) else 0
            if run >= 200:
                start = x - run + 1
                left = start if left is None else min(left, start)
                break
    check(left is not None, "no text field on the login window")

    # Down the column just inside that edge: white runs are the fields, then the button.
    column = left + 2
    runs, current, kind = [], None, None
    for y in range(height):
        p = pixel(column, y)
        k = "white" if is_white(p) else "theme" if is_theme(p) else None
        if k and k == kind:
            current[1] = y
        else:
            current = [y, y] if k else None
            kind = k
            if current:
                runs.append((k, current))
    white = [r for k, r in runs if k == "white" and r[1] - r[0] >= 25]
    check(len(white) >= 3, f"expected three text fields on the login window, found {white}")
    width_guess = 350
    fields = [(left + width_guess * 3 // 10, (r[0] + r[1]) // 2) for r in white[:3]]
    theme = [r for k, r in runs if k == "theme" and r[0] > white[2][1] and r[1] - r[0] >= 25]
    check(theme, "no login button under the text fields")
    return fields, (left + width_guess // 2, (theme[0][0] + theme[0][1]) // 2)


def type_into_field(ctx, program, wid, centre, text, expected_line):
    """Clicks a field, selects its text and types `text`; checks one settings-file write per
    keystroke and the diagnostic line after the last one. Returns the lines printed."""
    ctx.screen.click(wid, *centre)
    ctx.screen.key("ctrl+a")
    mark = program.mark()
    ctx.screen.type(text)
    program.wait_line(expected_line, 15, after=mark)

    def writes():
        return program.since(mark).count(texts.SETTINGS_WRITTEN)
    wait_until(lambda: writes() >= len(text), 15, what=f"{len(text)} settings-file writes")
    return program.since(mark)


# --- scenarios ------------------------------------------------------------------------------

def scenario_harness(ctx):
    """The desktop itself: window manager, tray, notification daemon with Chinese text."""
    d = ctx.d
    check(d.run(["wmctrl", "-m"]).returncode == 0, "no window manager")
    passed("openbox manages the display")
    owner = d.run(["xdotool", "search", "--class", "tint2"], check=False).stdout.split()
    check(owner, "tint2 has no window")
    passed("tint2 runs with its tray and task bar")
    d.run(["notify-send", texts.TITLE_JOB, "打印完成 harness"])
    wait_until(lambda: (texts.TITLE_JOB, "打印完成 harness") in d.dunst_history(), 10,
               what="the notification in dunst")
    check(texts.TITLE_JOB in d.notifications_sent(), "dbus-monitor saw no Notify call")
    passed("a Chinese notification reaches dunst and is seen on the bus")
    runtime = d.env["XDG_RUNTIME_DIR"]
    check(os.stat(runtime).st_mode & 0o777 == 0o700, "runtime folder is not private")
    passed("XDG_RUNTIME_DIR is private (0700)")
    d.screenshot(os.path.join(ctx.results, "harness-desktop.png"))


def scenario_startup(ctx):
    """Stored settings the server accepts: start-up sign-in, the window, the endpoint, the
    window's close and minimise, a second start, and the tray menu down to quitting."""
    server = ctx.sign_in_server()
    write_settings(ctx.settings_file, server.address, "e2e-user", "Pa55-e2e", "AA:BB:CC:00:11:22",
                   ctx.endpoint_port)
    program = ctx.start("startup")
    program.wait_line("01", 60)
    signed_in_at = time.monotonic()
    passed('start-up sign-in prints "01"')

    first = server.recorded()[0]
    check(first["path"] == "/velmora/printservice/authbyuserpwd2", f"wrong path {first['path']}")
    check([name for name, _ in first["fields"]] == ["username", "pwd", "mac"],
          f"form fields {first['fields']}")
    fields = dict(first["fields"])
    check(fields["username"] == "e2e-user" and fields["mac"] == "AA:BB:CC:00:11:22",
          f"form values {fields}")
    check(fields["pwd"] == aes_hex("Pa55-e2e", TRANSPORT_KEY),
          "pwd is not the stored password under the transport key")
    passed("the sign-in request carries the stored user, password (transport cipher) and MAC")

    check(endpoint_accepts(ctx.endpoint_port), "endpoint not listening on the settings' port")
    passed("the endpoint listens on the settings file's WebListenPort")

    wid = ctx.screen.main_window(program.pid)
    check_skips_task_bar(ctx, wid)
    passed("the window set-up shows the window out of the task bar (_NET_WM_STATE_SKIP_TASKBAR)")

    program.wait_line(texts.HIDE_LINE, 20)
    check(time.monotonic() - signed_in_at >= 4.5, "hid sooner than 5 s after the sign-in")
    wait_hidden(ctx, wid)
    check(program.alive(), "program ended when the window hid")
    passed("5 s after the sign-in the window hides to the tray; the process lives on")

    # The spool component's reports.
    status, body = post_report(ctx.endpoint_port, {"messageId": "JobNotify",
                                                   "content": "未认证 e2e-forged"})
    check((status, body) == (403, "illegle call"), f"unauthenticated report: {status} {body}")
    job_body = "打印作业 e2e-42 已完成"
    status, body = post_report(ctx.endpoint_port, {"messageId": "JobNotify", "content": job_body},
                               ctx.shared_text)
    check((status, body) == (200, "ok"), f"JobNotify answered {status} {body}")
    wait_until(lambda: (texts.TITLE_JOB, job_body) in ctx.d.dunst_history(), 15,
               what="the job notification in dunst")
    check("e2e-forged" not in ctx.d.notifications_sent(),
          "an unauthenticated report became a notification")
    check(ctx.screen.is_hidden(wid), "a job report showed the window")
    passed("authenticated JobNotify reaches dunst; an unauthenticated one gets 403 and nothing")

    mark = program.mark()
    requests_before = len(server.recorded())
    auth_body = "请重新登录 e2e"
    status, body = post_report(ctx.endpoint_port, {"messageId": "AuthError", "content": auth_body},
                               ctx.shared_text)
    check((status, body) == (200, "ok"), f"AuthError answered {status} {body}")
    wait_shown(ctx, wid)
    wait_active(ctx, wid)
    program.wait_line(texts.FOCUS_LINE, 15, after=mark)
    wait_until(lambda: len(server.recorded()) > requests_before, 15,
               what="the re-sign-in on focus to reach the server")
    check_skips_task_bar(ctx, wid)
    wait_until(lambda: (texts.TITLE_AUTH_ERROR, auth_body) in ctx.d.dunst_history(), 15,
               what="the authentication notification in dunst")
    passed("AuthError notifies, shows the window active out of the task bar, focus re-signs in")

    # The window as the set-up left it; checked while it stays up, clear of the timed hide.
    geometry = ctx.screen.info(wid)
    check((geometry["width"], geometry["height"]) == WINDOW_SIZE, f"window size {geometry}")
    check(ctx.screen.max_size(wid) == WINDOW_SIZE,
          f"maximum size {ctx.screen.max_size(wid)}")
    ctx.screen.d.run(["xdotool", "windowsize", str(wid), "900", "700"])
    time.sleep(0.5)  # the window manager answers asynchronously; nothing to wait on
    geometry = ctx.screen.info(wid)
    check((geometry["width"], geometry["height"]) == WINDOW_SIZE,
          f"window grew to {geometry['width']}x{geometry['height']}")
    passed("the window is 500 x 460 and cannot be made larger")
    check(ctx.screen.title(wid) == ("", ""), f"window title {ctx.screen.title(wid)}")
    passed("the window has no title")
    left, right, top, bottom = ctx.screen.frame_extents(wid)
    check(top >= 10, f"no title bar: frame extents {left, right, top, bottom}")
    passed("the window has a normal title bar")
    ax, ay, aw, ah = ctx.screen.workarea()
    frame_cx = geometry["x"] - left + (geometry["width"] + left + right) / 2
    frame_cy = geometry["y"] - top + (geometry["height"] + top + bottom) / 2
    check(abs(frame_cx - (ax + aw / 2)) <= 30 and abs(frame_cy - (ay + ah / 2)) <= 30,
          f"window centre ({frame_cx}, {frame_cy}) vs work area {ax, ay, aw, ah}")
    passed("the window is centred on the work area")
    ctx.screen.d.screenshot(os.path.join(ctx.results, "login-window.png"), window=str(wid))

    ctx.screen.d.run(["wmctrl", "-i", "-c", hex(wid)])
    wait_hidden(ctx, wid, what="the window to hide on close")
    check(program.alive(), "closing the window ended the program")
    passed("closing the window hides it; the process lives on")

    # A second start brings the first window forward and leaves.
    second = ctx.start("second-start")
    check(second.wait_exit(60) == 0, f"second start exited {second.popen.returncode}")
    wait_shown(ctx, wid, what="the first window to come forward")
    wait_active(ctx, wid)
    check(program.alive(), "the first program ended")
    passed("a second start shows the running program's window and exits 0")

    ctx.screen.d.run(["xdotool", "windowminimize", str(wid)])
    wait_hidden(ctx, wid, what="the window to hide on minimise")
    check(program.alive(), "minimising ended the program")
    passed("minimising the window hides it; the process lives on")

    mark = tray_menu_pick(ctx, program, 0)
    wait_shown(ctx, wid, what=f'"{texts.MENU_SHOW}" to show the window')
    wait_active(ctx, wid)
    program.wait_line(texts.FOCUS_LINE, 15, after=mark)
    check_skips_task_bar(ctx, wid)
    passed(f'tray click opens the menu; "{texts.MENU_SHOW}" shows the window, out of the task bar')

    mark = tray_menu_pick(ctx, program, 1)
    program.wait_line(texts.MENU_QUIT, 15, after=mark)
    check(program.wait_exit(30) == 0, f"exit status {program.popen.returncode}")
    passed(f'"{texts.MENU_QUIT}" prints "{texts.MENU_QUIT}" and the program exits 0')


def scenario_sign_in(ctx):
    """Sign-in failures at start-up, then signing in on the login window."""
    # No server: the network-error text, the window shown; right-click menu quits.
    write_settings(ctx.settings_file, f"127.0.0.1:{free_port()}", "e2e-user", "Pa55-e2e", "",
                   ctx.endpoint_port)
    program = ctx.start("unreachable")
    program.wait_line(texts.NETWORK_ERROR, 60)
    passed("unreachable server: the network-error text is printed")
    wid = ctx.screen.main_window(program.pid)
    passed("unreachable server: the window is shown")
    mark = tray_menu_pick(ctx, program, 1, button=3)
    program.wait_line(texts.MENU_QUIT, 15, after=mark)
    check(program.wait_exit(30) == 0, f"exit status {program.popen.returncode}")
    check(not ctx.d.run(["xdotool", "search", "--pid", str(program.pid)], check=False).stdout,
          "windows left behind")
    passed("right-click menu quits with status 0")

    # The server refuses the stored values.
    server = ctx.sign_in_server()
    server.mode = "refuse"
    write_settings(ctx.settings_file, server.address, "stale-user", "stale-pw", "MAC-e2e",
                   ctx.endpoint_port)
    program = ctx.start("refused")
    refusal = texts.SIGN_IN_FAILED + texts.FULLWIDTH_COMMA + SignInServer.REFUSAL
    program.wait_line(refusal, 60)
    passed("refused sign-in: the result text is printed")
    wid = ctx.screen.main_window(program.pid)
    passed("refused sign-in: the window is shown")

    # Typing into the three fields writes the settings file each time.
    fields, button = locate_controls(ctx, wid)
    server.mode = "accept"
    typed_server = server.address
    lines = type_into_field(ctx, program, wid, fields[0], typed_server,
                            "onChanged" + typed_server)
    check(read_settings(ctx.settings_file)["ServerIp"] == typed_server, "ServerIp not written")
    check(all(not line.startswith("onChanged") or typed_server.startswith(line[9:])
              for line in lines), "server edits out of order")
    passed("typing the server address writes the settings file at every keystroke")

    lines = type_into_field(ctx, program, wid, fields[1], "typed-user", "typed-user")
    stored = read_settings(ctx.settings_file)
    check(stored["UserName"] == "typed-user", f"UserName {stored['UserName']}")
    passed("typing the user name writes the settings file at every keystroke")

    password = "Typed-pw9"
    lines = type_into_field(ctx, program, wid, fields[2], password, "changed")
    check(lines.count("changed") == len(password), f"{lines.count('changed')} password edits")
    check(not any(password[:5] in line for line in program.lines), "the password was printed")
    stored = read_settings(ctx.settings_file)
    check(stored["PassWord"] == aes_hex(password, STORAGE_KEY), "PassWord not the storage cipher")
    check(stored["AuthMode"] == texts.AUTH_MODE and stored["SelectedPrinter"] ==
          texts.SELECTED_PRINTER and stored["select_printer_name"] == texts.SELECTED_PRINTER,
          f"spool values {stored}")
    check(stored["MAC"] == "MAC-e2e" and stored["ServerIP_Mode"] == "0"
          and stored["rememberPassword"] == "true", f"kept values {stored}")
    check("WebListenPort" not in stored, "a write kept WebListenPort")
    passed("the password is stored encrypted and never printed; spool values written")

    # The login button signs in with what was typed.
    before = len(server.recorded())
    mark = program.mark()
    ctx.screen.click(wid, *button)
    program.wait_line("01", 30, after=mark)
    ctx.screen.d.screenshot(os.path.join(ctx.results, "login-signed-in.png"), window=str(wid))
    requests = server.recorded()[before:]
    check(requests, "no sign-in request")
    fields = dict(requests[-1]["fields"])
    check(fields["username"] == "typed-user" and fields["mac"] == "MAC-e2e"
          and fields["pwd"] == aes_hex(password, TRANSPORT_KEY), f"request {fields}")
    passed('the login button signs in with the typed values and prints "01"')
    program.wait_line(texts.HIDE_LINE, 20, after=mark)
    wait_hidden(ctx, wid)
    check(program.alive(), "program ended when the window hid")
    passed("5 s after the button's sign-in the window hides to the tray")

    mark = tray_menu_pick(ctx, program, 1)
    program.wait_line(texts.MENU_QUIT, 15, after=mark)
    check(program.wait_exit(30) == 0, f"exit status {program.popen.returncode}")
    passed("the program quits from the tray with status 0")

    # A program that was killed leaves its lock behind; the next start runs all the same.
    write_settings(ctx.settings_file, server.address, "typed-user", password, "MAC-e2e",
                   ctx.endpoint_port)
    killed = ctx.start("killed")
    killed.wait_line("01", 60)
    ctx.screen.main_window(killed.pid)
    killed.popen.kill()
    killed.wait_exit(10)
    program = ctx.start("after-kill")
    program.wait_line("01", 60)
    wid = ctx.screen.main_window(program.pid)
    check(program.alive() and endpoint_accepts(ctx.endpoint_port),
          "the start after a killed program did not take over")
    passed("after a killed program, the next start signs in and serves the endpoint")
    mark = tray_menu_pick(ctx, program, 1)
    program.wait_line(texts.MENU_QUIT, 15, after=mark)
    check(program.wait_exit(30) == 0, f"exit status {program.popen.returncode}")


def scenario_tray_press(ctx):
    """The tray menu opens when the button is released on the icon, not while it is held."""
    write_settings(ctx.settings_file, f"127.0.0.1:{free_port()}", "e2e-user", "Pa55-e2e", "",
                   ctx.endpoint_port)
    program = ctx.start("tray-press")
    program.wait_line(texts.NETWORK_ERROR, 60)
    icon = ctx.screen.tray_icon(program.pid)
    ctx.d.run(["xdotool", "mousemove", "--window", str(icon), "5", "5", "mousedown", "1"])
    try:
        menu = ctx.screen.popup_menu(program.pid, timeout=2)
    except HarnessError:
        menu = None
    ctx.d.run(["xdotool", "mouseup", "1"])
    check(menu is None, "the tray menu opened while the button was still held")
    ctx.screen.popup_menu(program.pid)
    passed("the tray menu opens on the release, not on the press")
    ctx.d.run(["xdotool", "key", "Escape"])
    program.stop()


SCENARIOS = {"harness": scenario_harness, "startup": scenario_startup,
             "sign-in": scenario_sign_in, "tray-press": scenario_tray_press}


def _exe(pid):
    try:
        return os.readlink(f"/proc/{pid}/exe")
    except OSError:
        return None


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--scenario", required=True, choices=sorted(SCENARIOS))
    parser.add_argument("--program", help="path of the VelmoraDesk executable")
    parser.add_argument("--results", default=os.path.join(os.getcwd(), "test-results"))
    args = parser.parse_args()
    results = os.path.join(os.path.abspath(args.results), f"e2e-{args.scenario}")
    os.makedirs(results, exist_ok=True)
    if args.scenario != "harness" and not (args.program and os.access(args.program, os.X_OK)):
        parser.error("--program must name the VelmoraDesk executable")

    # A TERM (a time-out) unwinds like an error, so the desktop is still taken down.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    started = time.monotonic()
    ctx = None
    try:
        with Desktop(results_dir=results) as desktop:
            ctx = Context(desktop, args.program, results)
            try:
                SCENARIOS[args.scenario](ctx)
            except (CheckFailed, HarnessError):
                try:
                    desktop.screenshot(os.path.join(results, "failure.png"))
                except Exception:  # noqa: BLE001 - the failure itself is what matters
                    pass
                raise
            finally:
                ctx.close()
            reports = ctx.sanitizer_reports()
            check(not reports, f"sanitizer reports in {reports}")
    except (CheckFailed, HarnessError) as failure:
        traceback.print_exc()
        print(f"FAIL: {failure}", flush=True)
        print(f"results in {results}")
        return 1
    if args.scenario == "harness":
        survivors = [name for name, pid, exe in desktop.ended
                     if exe and os.path.exists(f"/proc/{pid}") and _exe(pid) == exe]
        if survivors or len(desktop.ended) < 6:
            print(f"FAIL: after the run: survivors {survivors}, ended {desktop.ended}")
            return 1
        print(f"PASS: all {len(desktop.ended)} desktop processes ended", flush=True)
    print(f"scenario {args.scenario} passed in {time.monotonic() - started:.1f} s; "
          f"results in {results}", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
