#!/usr/bin/python3
"""The real program's boxes as a screen reader meets them, through AT-SPI.

Runs on an X server of its own (testsupport/with_xvfb.sh starts it) and
starts the installer on it with Qt's accessibility bridge on, against a home with Blender 5.2 and 6.0 user
folders; reads the accessible tree of each box from the AT-SPI registry and
moves the focus with real Tab presses. Nothing is installed: the second box
is answered with Escape.

usage: dbus-run-session -- testsupport/with_xvfb.sh /usr/bin/python3 a11y_test.py <program>
(the private session bus carries the AT-SPI bus the registry runs on)
"""
import ctypes
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "testsupport"))
import messages  # noqa: E402  the tests' copy of the user's texts

SKIP = 77  # ctest's SKIP_RETURN_CODE for this test

COPY = messages.read()
SAID = COPY["kChinese"]
VERSION_LIST = SAID["versionListName"]
CHOICE_BUTTONS = [SAID["nextButton"], SAID["cancelButton"]]
CONFIRM_BUTTONS = [SAID["confirmButton"], SAID["cancelButton"]]
APPLICATION_ICON = COPY["kElsewhere"]["displayName"]
INFORMATION_ICON = SAID["informationSignName"]
BREAK_MARK = "\u200b"


class Failure(Exception):
    pass


def label(version):
    """The version list's line for a version of the user's own Blender folder."""
    return messages.filled(SAID["targetLabel"], version, SAID["foundUserConfiguration"])


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_for(what, probe, seconds=30):
    """Calls probe until it answers something true; fails after `seconds`."""
    end = time.monotonic() + seconds
    while True:
        found = probe()
        if found:
            return found
        if time.monotonic() > end:
            raise Failure("timed out waiting for " + what)
        time.sleep(0.2)


def die_with_this_test():
    """In a child before it runs: it is killed when this test ends, however it ends."""
    PR_SET_PDEATHSIG = 1
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGKILL)


def tree(node):
    """The node and everything below it, in the order a screen reader walks it."""
    yield node
    for index in range(node.get_child_count()):
        child = node.get_child_at_index(index)
        if child is not None:
            yield from tree(child)


def main(program):
    if shutil.which("xdotool") is None:
        print("accessibility: no xdotool (scripts/setup.sh --tests installs it)", file=sys.stderr)
        return SKIP
    display = os.environ.get("DISPLAY")
    if not display:
        print("accessibility: no X server (run under testsupport/with_xvfb.sh)", file=sys.stderr)
        return SKIP
    if not os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
        print("accessibility: no session bus (run under dbus-run-session)", file=sys.stderr)
        return SKIP
    try:
        import gi
        gi.require_version("Atspi", "2.0")
    except (ImportError, ValueError) as error:
        print(f"accessibility: no AT-SPI client library ({error}; scripts/setup.sh --tests installs it)",
              file=sys.stderr)
        return SKIP

    work = tempfile.mkdtemp(prefix="vostrel-a11y-")
    installer = None
    try:
        home = os.path.join(work, "home")
        base = os.path.join(home, "Library/Application Support/Blender")
        for version in ("5.2", "6.0"):
            os.makedirs(os.path.join(base, version))
        destination = os.path.join(base, "5.2/scripts/addons/vostrel")

        # The client library finds the accessibility bus through the display
        # and the session bus: both are this test's own.
        from gi.repository import Atspi

        environment = {name: value for name, value in os.environ.items()
                       if name not in ("BLENDER_USER_SCRIPTS", "WAYLAND_DISPLAY", "WAYLAND_SOCKET")
                       and not name.startswith("QT_")}
        environment.update(HOME=home, DISPLAY=display, QT_QPA_PLATFORM="xcb", QT_ACCESSIBILITY="1",
                           # No desktop here turns accessibility on for the session.
                           QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        # The home is laid out the Mac way, which the program reads with
        # --layout macos.
        installer = subprocess.Popen([program, "--layout", "macos"], env=environment, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, preexec_fn=die_with_this_test)

        def dialog():
            desktop = Atspi.get_desktop(0)
            desktop.clear_cache()
            for index in range(desktop.get_child_count()):
                application = desktop.get_child_at_index(index)
                if application is None or application.get_process_id() != installer.pid:
                    continue
                for window in range(application.get_child_count()):
                    box = application.get_child_at_index(window)
                    if box is not None and box.get_role() == Atspi.Role.DIALOG and \
                            box.get_state_set().contains(Atspi.StateType.SHOWING):
                        return box
            if installer.poll() is not None:
                raise Failure("the program ended early: " + installer.stderr.read().decode())
            return None

        def fresh(node):
            node.clear_cache()
            return node

        def nodes(box):
            box.clear_cache()
            return list(tree(box))

        def focused(box):
            for node in nodes(box):
                if node.get_state_set().contains(Atspi.StateType.FOCUSED):
                    return node
            return None

        def describe(node):
            return f"{node.get_role_name()} \"{node.get_name()}\""

        def press(key):
            subprocess.run(["xdotool", "key", key], env=environment, check=True)

        def tab_order(box, expected):
            """Presses Tab once for each name after the first and checks where the focus lands."""
            seen = [wait_for("the first focus", lambda: focused(box))]
            for name in expected[1:]:
                press("Tab")
                seen.append(wait_for(f"the focus to leave {describe(seen[-1])}",
                                     lambda: (lambda now: now if now is not None and
                                              describe(now) != describe(seen[-1]) else None)(focused(box))))
            names = [node.get_name() for node in seen]
            check(names == expected, f"Tab order {[describe(node) for node in seen]}, expected {expected}")

        def icon(box):
            images = [node for node in nodes(box) if node.get_role() == Atspi.Role.IMAGE]
            check(len(images) == 1, f"one image in the box, found {[describe(node) for node in images]}")
            return images[0].get_name()

        def labels(box):
            return [node.get_name() for node in nodes(box) if node.get_role() == Atspi.Role.LABEL]

        # The version choice.
        choice = wait_for("the version choice", dialog, 60)
        walk = nodes(choice)
        roles = [node.get_role() for node in walk]
        lists = [node for node in walk if node.get_role() == Atspi.Role.COMBO_BOX]
        check(len(lists) == 1, f"one version list, found {[describe(node) for node in walk]}")
        name = lists[0].get_name()
        check(name.startswith(VERSION_LIST), f"the version list is announced as \"{name}\"")
        check(label("5.2") in name, f"the list's name lacks the chosen version: \"{name}\"")
        buttons = [node for node in walk if node.get_role() == Atspi.Role.PUSH_BUTTON]
        check(sorted(node.get_name() for node in buttons) == sorted(CHOICE_BUTTONS),
              f"buttons {[describe(node) for node in buttons]}")
        check(all(walk.index(lists[0]) < walk.index(button) for button in buttons),
              f"the list comes after a button: {[describe(node) for node in walk]}")
        check(roles.index(Atspi.Role.LABEL) < walk.index(lists[0]), "the list comes before the box's text")
        check(icon(choice) == APPLICATION_ICON, f"the icon is named \"{icon(choice)}\"")
        tab_order(choice, [name] + CHOICE_BUTTONS + [name])

        # A new item is announced by the list's name: the name follows it.
        press("Down")
        wait_for("the list to name the new item",
                 lambda: label("6.0") in fresh(lists[0]).get_name())
        press("Up")
        wait_for("the list to name the first item again",
                 lambda: label("5.2") in fresh(lists[0]).get_name())

        # Enter takes Next; the confirmation says where the add-on goes.
        press("Return")
        confirmation = wait_for("the confirmation", lambda: (lambda box: box if box is not None and all(
            node.get_role() != Atspi.Role.COMBO_BOX for node in nodes(box)) else None)(dialog()))
        texts = labels(confirmation)
        where = messages.filled(SAID["confirmText"], "5.2", destination, "\x01", "\x01").split("\x01")[0]
        check(any(text.startswith(where) for text in texts),
              f"no label reads the destination as shown: {texts}")
        check(all(BREAK_MARK not in text for text in texts), f"a label reads an invisible mark: {texts}")
        check(icon(confirmation) == INFORMATION_ICON, f"the icon is named \"{icon(confirmation)}\"")
        tab_order(confirmation, CONFIRM_BUTTONS + CONFIRM_BUTTONS[:1])

        press("Escape")
        try:
            status = installer.wait(30)
        except subprocess.TimeoutExpired:
            raise Failure("the program did not end after Escape")
        out = installer.stdout.read().decode()
        check(status == 0, f"the program ended with status {status}")
        check(out == "", f"the program wrote to standard output: {out}")
        check(not os.path.exists(os.path.dirname(os.path.dirname(destination))), "Escape wrote to the home")
        print(f"accessibility: {program}: the list, the icon and the Tab order read right")
        return 0
    except Failure as failure:
        print(f"accessibility: {failure}", file=sys.stderr)
        return 1
    finally:
        if installer is not None and installer.poll() is None:
            installer.kill()
            installer.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
