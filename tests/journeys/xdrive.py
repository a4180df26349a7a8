"""Drives the built program as a user would: its own virtual X server, real mouse and
keyboard input through xdotool, the clipboard through xclip, and a stand-in spreadsheet
application registered in a private XDG folder. Results are read from files.

Every wait polls with a deadline; nothing sleeps a fixed long time. A failure keeps a
screenshot of the screen (PNG) and the program's output in the journey's folder.
"""

import argparse
import os
import select
import shutil
import signal
import struct
import subprocess
import sys
import time
import zlib
from pathlib import Path

XLSX_MIME = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"

# Qt's Fusion style puts the first page of a tab control this far inside the control.
TAB_PAGE_OFFSET = (2, 26)

# Seconds a journey may take in all; ctest allows a minute more (tests/journeys/CMakeLists.txt).
JOURNEY_TIME_LIMIT = 240

MAIN_TITLE = "Vornix2.0"
MESSAGE_TITLE = "信息："


class JourneyFailure(Exception):
    pass


class Window:
    def __init__(self, wid, name, x, y, w, h):
        self.id, self.name, self.x, self.y, self.w, self.h = wid, name, x, y, w, h

    def __repr__(self):
        return f"<{self.id:#x} {self.name!r} {self.w}x{self.h}+{self.x}+{self.y}>"


def _png(width, height, rgb_rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    raw = b"".join(b"\0" + row for row in rgb_rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))


def xwd_to_rgb(xwd):
    """A 24/32-bit ZPixmap window dump (what xwd writes for Xvfb): width, height, RGB rows."""
    f = struct.unpack(">25I", xwd[:100])
    header_size, width, height = f[0], f[4], f[5]
    byte_order, bpp, bpl, ncolors = f[7], f[11], f[12], f[19]
    if bpp not in (24, 32):
        raise ValueError(f"unexpected {bpp} bits per pixel")
    step = bpp // 8
    data = xwd[header_size + 12 * ncolors:]
    rows = []
    for y in range(height):
        line = data[y * bpl:y * bpl + step * width]
        if byte_order == 0:  # B G R (x)
            b, g, r = line[0::step], line[1::step], line[2::step]
        else:  # (x) R G B
            r, g, b = line[step - 3::step], line[step - 2::step], line[step - 1::step]
        row = bytearray(3 * width)
        row[0::3], row[1::3], row[2::3] = r, g, b
        rows.append(bytes(row))
    return width, height, rows


class Journey:
    """One run of the program under its own X server, in a folder that the journey owns."""

    def __init__(self, name):
        p = argparse.ArgumentParser()
        p.add_argument("--program", required=True)
        p.add_argument("--vxmdb", required=True)
        p.add_argument("--vxbook", required=True)
        p.add_argument("--shared", required=True)
        p.add_argument("--out", required=True)
        self.args = p.parse_args()
        self.name = name
        self.out = Path(self.args.out)
        shutil.rmtree(self.out, ignore_errors=True)
        self.out.mkdir(parents=True)
        self.shared = Path(self.args.shared)
        self.started = time.monotonic()
        self.step = "start"
        self.xvfb = None
        self.program = None
        self.display = None
        self.log = open(self.out / "journey.log", "w", encoding="utf-8")
        for tool in ("Xvfb", "xdotool", "xclip", "xwininfo", "xwd", "mdb-export", "mdb-tables",
                     "xdg-open", "xdg-mime"):
            if not shutil.which(tool):
                raise SystemExit(f"{name}: {tool} is missing; scripts/install-deps.sh installs it")

    # ----- bookkeeping -------------------------------------------------------------------

    def say(self, text):
        line = f"[{time.monotonic() - self.started:6.1f}s] {text}"
        print(line, flush=True)
        self.log.write(line + "\n")
        self.log.flush()

    def at(self, step):
        self.step = step
        self.say(step)

    def fail(self, text):
        raise JourneyFailure(text)

    def check(self, condition, text):
        if not condition:
            self.fail(text)

    def check_equal(self, got, want, what):
        if got != want:
            self.fail(f"{what}:\n    want {want!r}\n    got  {got!r}")

    def run(self, body):
        """Runs the journey; on failure keeps a screenshot and says where it stopped."""
        code = 0

        def stop(signum, _frame):
            why = "over its time limit" if signum == signal.SIGALRM else "stopped from outside"
            raise JourneyFailure(f"the journey was {why}")
        # Ends before ctest's own limit, so the screenshot is taken and nothing is left running.
        signal.signal(signal.SIGALRM, stop)
        signal.signal(signal.SIGTERM, stop)
        signal.alarm(JOURNEY_TIME_LIMIT)
        try:
            self.start_x()
            body(self)
            self.say(f"PASS {self.name} in {time.monotonic() - self.started:.1f}s")
        except JourneyFailure as e:
            code = 1
            self.report_failure(str(e))
        except Exception as e:  # a broken step is as much a failure as a wrong result
            code = 1
            self.report_failure(f"{type(e).__name__}: {e}")
        finally:
            signal.alarm(0)
            self.shut_down()
        sys.exit(code)

    def report_failure(self, text):
        shot = self.screenshot("failure")
        print(f"FAIL {self.name} at step '{self.step}' after "
              f"{time.monotonic() - self.started:.1f}s:\n  {text}", flush=True)
        if shot:
            print(f"  screenshot: {shot}", flush=True)
        try:
            print("  windows: " + repr(self.windows()), flush=True)
        except Exception:
            pass
        err = self.out / "program.stderr"
        if err.exists():
            tail = err.read_text(errors="replace").splitlines()[-15:]
            if tail:
                print("  program output (last lines):\n    " + "\n    ".join(tail), flush=True)
        self.log.write(f"FAIL at {self.step}: {text}\n")

    def screenshot(self, label):
        """The program's windows as the screen shows them, newest on top, as a PNG. Each
        window is dumped on its own: without a compositor the root window's image does not
        hold what Qt draws."""
        if not self.display:
            return None
        try:
            width, height = 1280, 1024
            canvas = [bytearray(3 * width) for _ in range(height)]
            for w in self.windows():
                dump = subprocess.run(["xwd", "-id", str(w.id), "-silent"], env=self.env(),
                                      capture_output=True, timeout=20).stdout
                if not dump:
                    continue
                ww, wh, rows = xwd_to_rgb(dump)
                for y in range(max(0, -w.y), min(wh, height - w.y)):
                    x0, x1 = max(0, w.x), min(width, w.x + ww)
                    if x1 > x0:
                        canvas[w.y + y][3 * x0:3 * x1] = rows[y][3 * (x0 - w.x):3 * (x1 - w.x)]
            path = self.out / f"{label}.png"
            path.write_bytes(_png(width, height, [bytes(r) for r in canvas]))
            return path
        except Exception as e:
            self.say(f"no screenshot: {e}")
            return None

    # ----- the X server and the program ----------------------------------------------------

    def env(self, **extra):
        e = dict(os.environ)
        e.update(DISPLAY=self.display or "", LC_ALL="C.UTF-8", LANG="C.UTF-8")
        e.pop("XAUTHORITY", None)
        e.update(extra)
        return e

    def start_x(self):
        self.at("starting a virtual X server")
        r, w = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(w), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
             "-noreset"], pass_fds=(w,), stdout=subprocess.DEVNULL,
            stderr=open(self.out / "xvfb.log", "w"), start_new_session=True)
        os.close(w)
        number = b""
        deadline = time.monotonic() + 30
        while not number.endswith(b"\n"):
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([r], [], [], left)[0]:
                self.fail("Xvfb did not report its display within 30 s")
            piece = os.read(r, 16)
            if not piece:
                self.fail("Xvfb ended before reporting its display")
            number += piece
        os.close(r)
        self.display = ":" + number.decode().strip()
        self.say(f"display {self.display}")

    def install_program(self):
        """The program in a folder of its own, so temp.mdb beside it belongs to this run."""
        app_dir = self.out / "app"
        app_dir.mkdir()
        exe = app_dir / "vornix"
        try:
            os.link(self.args.program, exe)
        except OSError:
            shutil.copy2(self.args.program, exe)
        return exe

    def private_desktop(self):
        """HOME, XDG folders and TMPDIR inside the journey's folder, with a stand-in
        spreadsheet application as the default handler of .xlsx: it copies the file it is
        given into received/."""
        home = self.out / "home"
        data = home / ".local/share"
        config = home / ".config"
        self.received = self.out / "received"
        for d in (data / "applications", config, self.received, self.out / "tmp", home / "bin"):
            d.mkdir(parents=True, exist_ok=True)
        handler = home / "bin/stand-in-spreadsheet"
        handler.write_text(
            "#!/bin/sh\n"
            "# Keeps a copy of each workbook it is asked to open.\n"
            f"n=$(ls '{self.received}' | wc -l)\n"
            f"cp \"$1\" '{self.received}'/book-$n.xlsx.part && "
            f"mv '{self.received}'/book-$n.xlsx.part '{self.received}'/book-$n.xlsx\n")
        handler.chmod(0o755)
        (data / "applications/stand-in-spreadsheet.desktop").write_text(
            "[Desktop Entry]\nType=Application\nName=Stand-in spreadsheet\n"
            f"Exec={handler} %f\nMimeType={XLSX_MIME};\nNoDisplay=true\n")
        mimeapps = f"[Default Applications]\n{XLSX_MIME}=stand-in-spreadsheet.desktop\n"
        (config / "mimeapps.list").write_text(mimeapps)
        (data / "applications/mimeapps.list").write_text(mimeapps)
        runtime = self.out / "runtime"
        runtime.mkdir(mode=0o700)
        return dict(HOME=str(home), XDG_DATA_HOME=str(data), XDG_CONFIG_HOME=str(config),
                    XDG_CACHE_HOME=str(home / ".cache"), XDG_RUNTIME_DIR=str(runtime),
                    TMPDIR=str(self.out / "tmp"))

    def start_program(self):
        self.at("starting the program")
        exe = self.install_program()
        self.app_dir = exe.parent
        env = self.env(QT_QPA_PLATFORM="xcb", NO_AT_BRIDGE="1", QT_ACCESSIBILITY="0",
                       **self.private_desktop())
        # No desktop session: xdg-open then uses mimeapps.list, and so the stand-in.
        for name in ("DBUS_SESSION_BUS_ADDRESS", "XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP",
                     "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID",
                     "MATE_DESKTOP_SESSION_ID", "BROWSER", "WAYLAND_DISPLAY"):
            env.pop(name, None)
        self.program = subprocess.Popen([str(exe)], cwd=self.out, env=env,
                                        stdout=open(self.out / "program.stdout", "w"),
                                        stderr=open(self.out / "program.stderr", "w"),
                                        start_new_session=True)
        self.main = self.wait_window(MAIN_TITLE, "the main window")
        self.focus(self.main)
        self.wait_for(lambda: (self.app_dir / "temp.mdb").exists(), 10, "temp.mdb beside the program")

    def close_program(self):
        """Closes the main window as its close box would, and waits for the program to end."""
        self.at("closing the program")
        self.send_delete_window(self.main)
        try:
            code = self.program.wait(20)
        except subprocess.TimeoutExpired:
            self.fail("the program did not end within 20 s of closing its main window")
        self.check_equal(code, 0, "exit code of the program")
        self.program = None

    def send_delete_window(self, window):
        # xdotool cannot send WM_DELETE_WINDOW; a few lines of ctypes over Xlib can.
        import ctypes
        import ctypes.util
        x = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11") or "libX11.so.6")
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XInternAtom.restype = ctypes.c_ulong
        x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        dpy = x.XOpenDisplay(self.display.encode())
        if not dpy:
            self.fail("cannot open the display to close a window")

        class ClientMessage(ctypes.Structure):
            _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                        ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                        ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                        ("format", ctypes.c_int), ("data", ctypes.c_long * 5),
                        ("pad", ctypes.c_char * 96)]
        ev = ClientMessage()
        ev.type = 33  # ClientMessage
        ev.window = window.id
        ev.message_type = x.XInternAtom(dpy, b"WM_PROTOCOLS", 0)
        ev.format = 32
        ev.data[0] = x.XInternAtom(dpy, b"WM_DELETE_WINDOW", 0)
        ev.data[1] = 0  # CurrentTime
        x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                 ctypes.c_void_p]
        x.XSendEvent(dpy, window.id, 0, 0, ctypes.byref(ev))
        x.XFlush(dpy)
        x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        x.XCloseDisplay(dpy)

    def shut_down(self):
        if self.program and self.program.poll() is None:
            os.killpg(self.program.pid, signal.SIGKILL)
            self.program.wait()
        if self.xvfb:
            os.killpg(self.xvfb.pid, signal.SIGTERM)
            try:
                self.xvfb.wait(10)
            except subprocess.TimeoutExpired:
                os.killpg(self.xvfb.pid, signal.SIGKILL)
                self.xvfb.wait()
        self.log.close()

    # ----- windows -------------------------------------------------------------------------

    def xdotool(self, *args, check=True):
        r = subprocess.run(["xdotool", *args], env=self.env(), capture_output=True, text=True,
                           timeout=30)
        if check and r.returncode != 0 and args[0] != "search":
            self.fail(f"xdotool {' '.join(args)} failed: {r.stderr.strip()}")
        return r.stdout

    def windows(self):
        """The program's visible top-level windows, newest last."""
        if self.program and self.program.poll() is not None:
            self.fail(f"the program ended unexpectedly (exit code {self.program.returncode})")
        ids = {int(w) for w in self.xdotool("search", "--onlyvisible", "--name", "").split()}
        ids.discard(self.root_id())
        found = []
        for wid in sorted(ids):
            r = subprocess.run(["xdotool", "getwindowname", str(wid), "getwindowgeometry",
                                "--shell", str(wid)], env=self.env(), capture_output=True,
                               text=True, timeout=30)
            if r.returncode != 0:
                continue  # closed meanwhile
            lines = r.stdout.splitlines()
            geo = dict(line.split("=", 1) for line in lines[1:] if "=" in line)
            found.append(Window(wid, lines[0] if lines else "", int(geo["X"]), int(geo["Y"]),
                                int(geo["WIDTH"]), int(geo["HEIGHT"])))
        return found

    def root_id(self):
        if not getattr(self, "_root", None):
            out = subprocess.run(["xwininfo", "-root"], env=self.env(), capture_output=True,
                                 text=True, timeout=30).stdout
            self._root = int(out.split("Window id:")[1].split()[0], 16)
        return self._root

    def wait_for(self, condition, seconds, what):
        deadline = time.monotonic() + seconds
        while True:
            value = condition()
            if value:
                return value
            if time.monotonic() > deadline:
                self.fail(f"waited {seconds} s in vain for {what}")
            time.sleep(0.1)

    def wait_window(self, title, what, seconds=30, size=None):
        def find():
            for w in reversed(self.windows()):
                if w.name == title and (size is None or (w.w, w.h) == size):
                    return w
            return None
        return self.wait_for(find, seconds, f"{what} (a window titled {title!r})")

    def wait_new_window(self, before, what, seconds=30, title=None):
        """A window that was not there before (ids in `before`), optionally with a title."""
        known = {w.id for w in before}

        def find():
            fresh = [w for w in self.windows() if w.id not in known and w.w > 60 and w.h > 40]
            if title is not None:
                fresh = [w for w in fresh if w.name == title]
            return fresh[-1] if fresh else None
        return self.wait_for(find, seconds, what)

    def wait_gone(self, window, what, seconds=60):
        self.wait_for(lambda: window.id not in {w.id for w in self.windows()}, seconds,
                      f"{what} to close")

    def focus(self, window, seconds=10):
        """Gives the window the keyboard focus, as a click on its frame would: without a
        window manager nothing else moves the focus between windows."""
        def focused():
            out = self.xdotool("getwindowfocus", "-f", check=False).strip()
            return out.isdigit() and int(out) == window.id
        deadline = time.monotonic() + seconds
        while not focused():
            if time.monotonic() > deadline:
                self.fail(f"could not give the keyboard focus to {window!r}")
            self.xdotool("windowfocus", str(window.id), check=False)
            time.sleep(0.1)

    def only_main_window(self):
        return [w for w in self.windows() if w.id != self.main.id] == []

    # ----- input ---------------------------------------------------------------------------

    def click(self, window, x, y, button=1):
        """A click at (x, y) inside the window."""
        self.xdotool("mousemove", str(window.x + x), str(window.y + y))
        self.xdotool("click", str(button))

    def click_control(self, window, place, origin=(0, 0), dx=None):
        """A click in the middle of a control given as (left, top, width, height) within a
        container at `origin` inside the window; `dx` clicks that far from its left."""
        left, top, width, height = place
        x = origin[0] + left + (width // 2 if dx is None else dx)
        self.click(window, x, origin[1] + top + height // 2)

    def key(self, *keys):
        self.xdotool("key", "--clearmodifiers", "--delay", "30", *keys)

    def type(self, text):
        """Types ASCII text key by key. Other text is pasted from the clipboard: xdotool
        types it by remapping a spare key for each character, and Qt misses some of those
        remappings, dropping characters."""
        if text.isascii():
            self.xdotool("type", "--clearmodifiers", "--delay", "20", text)
        else:
            self.set_clipboard(text)
            self.key("ctrl+v")

    # ----- clipboard -----------------------------------------------------------------------

    def set_clipboard(self, text):
        p = subprocess.Popen(["xclip", "-selection", "clipboard", "-i"], env=self.env(),
                             stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
        p.communicate(text.encode("utf-8"), timeout=10)
        self.wait_for(lambda: self.clipboard() == text, 10, "the clipboard to hold the text set")

    def clipboard(self):
        r = subprocess.run(["xclip", "-o", "-selection", "clipboard"], env=self.env(),
                           capture_output=True, timeout=10)
        return r.stdout.decode("utf-8", errors="replace") if r.returncode == 0 else None

    def copied_text(self, keys=("ctrl+a", "ctrl+c")):
        """What the focused control puts on the clipboard for Ctrl+A, Ctrl+C."""
        sentinel = f"<nothing copied {time.monotonic()}>"
        self.set_clipboard(sentinel)
        self.key(*keys)
        return self.wait_for(lambda: (lambda t: t if t is not None and t != sentinel else None)(
            self.clipboard()), 10, "the copied text on the clipboard")

    def read_edit(self, window, place, origin=(0, 0)):
        self.click_control(window, place, origin)
        return self.copied_text()

    # ----- dialogs -------------------------------------------------------------------------

    def message_text(self, box):
        """The text of a message box, read with Ctrl+C (Qt copies title, text and buttons)."""
        self.focus(box)
        copied = self.copied_text(("ctrl+c",))
        parts = [p.strip("\n") for p in copied.split("---------------------------")]
        parts = [p for p in parts if p.strip()]
        return parts[1] if len(parts) >= 2 else copied

    def expect_message(self, before, what, seconds=60):
        """Waits for a message box, returns its text and closes it with Return."""
        box = self.wait_new_window(before, f"the message box {what}", seconds, MESSAGE_TITLE)
        text = self.message_text(box)
        self.say(f"message: {text!r}")
        self.key("Return")
        self.wait_gone(box, "the message box")
        return text

    def answer_input(self, before, title, text, what):
        """Waits for an input box titled `title`, replaces its text and presses OK."""
        box = self.wait_new_window(before, what, 30, title)
        self.focus(box)
        self.key("ctrl+a")
        if text:
            self.type(text)
        else:
            self.key("BackSpace")
        self.key("Return")
        self.wait_gone(box, what)

    def choose_file(self, button_place, path, what):
        """Clicks a button of the main window that opens the file dialog, and answers it."""
        before = self.windows()
        self.click_control(self.main, button_place)
        dialog = self.wait_new_window(before, f"the file dialog of {what}")
        self.focus(dialog)
        self.key("ctrl+a")
        self.type(str(path))
        self.key("Return")
        self.wait_gone(dialog, "the file dialog")
        return before

    # ----- files ---------------------------------------------------------------------------

    def tool(self, *cmd):
        r = subprocess.run(list(cmd), capture_output=True, timeout=60)
        if r.returncode != 0:
            self.fail(f"{' '.join(map(str, cmd))} failed: {r.stderr.decode(errors='replace')}")
        return r.stdout.decode("utf-8")


def csv_rows(text):
    import csv
    import io
    return list(csv.reader(io.StringIO(text)))


def number_text(value):
    """A number as the comparison wants it: whole numbers without a point."""
    f = float(value)
    return str(int(f)) if f == int(f) else repr(f)
