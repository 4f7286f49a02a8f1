"""The whole program driven from outside, as a user (or a screen reader) drives it: through the
desktop's accessibility interface under a virtual display, with a fresh home folder, so it is a
first start on the simulated sensors.

Finds the controls by their captions in the language file, answers the start window, runs a 2D
correlation and reads the distances of the simulated pipe, runs a 3D correlation, switches the
pages and ends with Exit, answering the save question.

Usage (under a display and a session bus): window_check.py <program> <language csv>
"""
import os
import subprocess
import sys
import tempfile
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402
import pyatspi  # noqa: E402

TIMEOUT = 20.0  # seconds any one expected state may take (a measurement cycle takes about 5)


def texts(csv_path):
    out = {}
    with open(csv_path, encoding="utf-8") as f:
        for line in f:
            ident, sep, text = line.rstrip("\r\n").partition(";")
            if sep and ident.isdigit():
                out[int(ident)] = text
    return out


def wait_for(what, condition, timeout=TIMEOUT):
    end = time.monotonic() + timeout
    while True:
        try:
            value = condition()
        except Exception as e:  # an object that went away while we looked
            if os.environ.get("WINDOW_CHECK_DEBUG"):
                print("while waiting for %s: %r" % (what, e), flush=True)
            value = None
        if value:
            return value
        if time.monotonic() > end:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(0.1)


def fresh(acc):
    acc.clear_cache()
    return acc


def find(root, role, name=None, prefix=None, description=None):
    """The first showing control of that role and name, breadth first; hidden parts (other
    pages, closed windows) are not entered."""
    queue = [fresh(root)]
    while queue:
        a = queue.pop(0)
        if a is None:
            continue
        if a is not root and not a.getState().contains(pyatspi.STATE_SHOWING):
            continue
        if role is None or a.getRole() == role:
            n = a.name or ""
            if ((name is None or n == name) and (prefix is None or n.startswith(prefix))
                    and (description is None or a.description == description)):
                return a
        queue.extend(a.getChildAtIndex(i) for i in range(a.childCount))
    return None


def press(acc):
    action = acc.queryAction()
    for i in range(action.nActions):
        if action.getName(i) in ("press", "click", "Press", "activate", "toggle"):
            return action.doAction(i)
    return action.doAction(0)


def application(proc, name):
    desktop = pyatspi.Registry.getDesktop(0)

    def found():
        if proc.poll() is not None:
            raise SystemExit("the program ended early with %d" % proc.returncode)
        for app in desktop:
            if app is not None and app.name == name:
                app.set_cache_mask(Atspi.Cache.NONE)
                return app
        return None

    return wait_for("the program on the accessibility bus", found, 30.0)


def main():
    program, csv_path = sys.argv[1], sys.argv[2]
    t = texts(csv_path)
    home = tempfile.mkdtemp(prefix="tessaran_window_check_")
    env = dict(os.environ, HOME=home, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb",
               XDG_CONFIG_HOME=os.path.join(home, ".config"), LANG="C.UTF-8")
    env.pop("QT_ACCESSIBILITY", None)
    proc = subprocess.Popen([program], env=env)
    started = time.monotonic()
    try:
        app = application(proc, "K610")
        button, label, tab = pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_LABEL, pyatspi.ROLE_PAGE_TAB

        # A first start: the start window, its sound-card check passed, answered with OK.
        ok = wait_for("the start window's OK", lambda: find(app, button, t[45]))
        check = wait_for("the sound-card check", lambda: find(app, None, prefix=t[730]))
        assert check.name.endswith(t[738]), check.name
        press(ok)

        # 2D: the distances of the simulated pipe, from A and from B.
        press(wait_for("Correlation", lambda: find(app, button, t[410])))
        wait_for("the distance from A", lambda: find(app, label, t[478] + ": 41,5m"))
        wait_for("the distance from B", lambda: find(app, label, t[479] + ": 78,5m"))
        picture = find(app, pyatspi.ROLE_IMAGE, t[725]) or find(app, pyatspi.ROLE_UNKNOWN, t[725])
        assert picture is None or "41,5m" in fresh(picture).description, picture and picture.description

        # 3D: the history's delay appears beside the duration.
        press(wait_for("3D correlation", lambda: find(app, button, t[411])))
        wait_for("the 3D history's delay", lambda: find(app, label, prefix=t[91] + ": ", description=t[457]))
        press(wait_for("Stop", lambda: find(app, button, t[412])))

        # The pages: Pipe shows the simulation's section, Settings its own controls, back.
        press(wait_for("the Pipe tab", lambda: find(app, tab, t[402])))
        wait_for("the section's length field",
                 lambda: find(app, pyatspi.ROLE_TEXT, prefix=t[34] + " 1: " + t[31]))
        press(wait_for("the Settings tab", lambda: find(app, tab, t[405])))
        wait_for("the skin choice's caption", lambda: find(app, label, t[455]))
        press(wait_for("the Measurement tab", lambda: find(app, tab, t[401])))

        # Exit: the save question, answered No; the program ends cleanly.
        press(wait_for("Exit", lambda: find(app, button, t[422])))
        press(wait_for("the save question's No", lambda: find(app, button, t[50])))
        rc = proc.wait(timeout=TIMEOUT)
        assert rc == 0, "the program ended with %d" % rc
        print("window check passed in %.1f s" % (time.monotonic() - started))
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
        subprocess.run(["rm", "-rf", home], check=False)


if __name__ == "__main__":
    main()
