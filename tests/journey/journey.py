#!/usr/bin/python3
"""A photographer's session with the real Sorvela on a real X server.

Starts the built `sorvela` under Xvfb with a home of its own and a folder of real camera
files as its card, and drives it the way a user does: real key presses and pointer clicks
from xdotool. Controls are found through the accessibility tree (AT-SPI), which tells
where on screen each one is; nothing reaches into the app's process. Results are checked
on disk (exiftool, byte comparisons, the Trash) and on screen (a screenshot after every
step, saved next to this test's build folder).

Exit codes: 0 passed, 1 a step failed (its name and screenshot are printed), 77 skipped
(a tool or the shared camera files are missing).
"""

import argparse
import base64
import filecmp
import importlib.util
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SKIPPED = 77

# How many times slower than a plain build the app under test runs (sanitizers); every
# wait for the app stretches by it.
slowdown = 1.0


class Skip(Exception):
    pass


class StepFailed(Exception):
    pass


def need(condition, why):
    if not condition:
        raise Skip(why)


def run(*command, **kwargs):
    return subprocess.run(command, check=True, capture_output=True, text=True, **kwargs).stdout


def settle(seconds):
    """Gives the app time to finish what it shows (decodes, renders), at this build's pace."""
    time.sleep(seconds * slowdown)


def wait_for(what, predicate, timeout=20.0, interval=0.2):
    """Polls `predicate` until it returns something truthy, for up to `timeout` seconds of a
    plain build; fails the step with `what`."""
    deadline = time.monotonic() + timeout * slowdown
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise StepFailed(f"timed out waiting for {what}")
        time.sleep(interval)


class Display:
    """Xvfb, a session bus and the accessibility bus, torn down together."""

    def __init__(self, home):
        self.processes = []
        read, write = os.pipe()
        xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", "1600x1000x24", "-nolisten", "tcp"],
            pass_fds=[write], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        self.processes.append(xvfb)
        with os.fdopen(read) as pipe:
            number = pipe.readline().strip()
        need(number, "Xvfb did not start")
        self.env = dict(os.environ)
        self.env.update({
            "DISPLAY": f":{number}",
            "HOME": home,
            "XDG_CONFIG_HOME": os.path.join(home, ".config"),
            "XDG_DATA_HOME": os.path.join(home, ".local/share"),
            "XDG_CACHE_HOME": os.path.join(home, ".cache"),
            "XDG_RUNTIME_DIR": os.path.join(home, "runtime"),
            "TMPDIR": os.path.join(home, "tmp"),
            "QT_QPA_PLATFORM": "xcb",
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
            "NO_AT_BRIDGE": "0",
        })
        for key in ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR", "TMPDIR"):
            os.makedirs(self.env[key], mode=0o700, exist_ok=True)
        bus = subprocess.run(["dbus-daemon", "--session", "--fork", "--print-address=1", "--print-pid=1"],
                             capture_output=True, text=True, env=self.env, check=True).stdout.split()
        self.env["DBUS_SESSION_BUS_ADDRESS"] = bus[0]
        self.bus_pid = int(bus[1])
        self.processes.append(subprocess.Popen(
            ["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"], env=self.env,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        time.sleep(0.5)
        os.environ.update(self.env)  # pyatspi and xdotool below talk to this display and bus

    def close(self):
        for process in reversed(self.processes):
            process.terminate()
            try:
                process.wait(5)
            except subprocess.TimeoutExpired:
                process.kill()
        try:
            os.kill(self.bus_pid, signal.SIGTERM)
        except ProcessLookupError:
            pass


class App:
    """The running app, seen through the accessibility tree and driven through xdotool."""

    def __init__(self, executable, display, artifacts):
        self.executable = executable
        self.display = display
        self.artifacts = artifacts
        self.process = None
        self.shots = 0

    def launch(self):
        log = open(os.path.join(self.artifacts, "sorvela.log"), "a")
        # Other tests mount and unmount cards while this one runs; a new card becomes the
        # source, as it should. The app gets a mount table of its own where it may.
        command = [self.executable]
        if shutil.which("unshare") and subprocess.run(
                ["unshare", "--mount", "--propagation", "private", "true"], capture_output=True).returncode == 0:
            command = ["unshare", "--mount", "--propagation", "private", self.executable]
        self.process = subprocess.Popen(command, env=self.display.env, stdout=log, stderr=log)
        self.window = wait_for("the main window", lambda: self.find_node(
            lambda n: n.getRoleName() == "frame", root=self.application()), timeout=30)
        self.focus_window()

    def focus_window(self):
        # No window manager runs: give the main window the keyboard ourselves.
        windows = wait_for("the main X window", lambda: subprocess.run(
            ["xdotool", "search", "--onlyvisible", "--pid", str(self.process.pid)], capture_output=True,
            text=True).stdout.split())
        run("xdotool", "windowfocus", windows[0])

    def quit(self):
        self.click(self.find("Sorvela", role="menu item"))
        self.click(self.find("Quit Sorvela", role="menu item"))
        try:
            self.process.wait(30 * slowdown)
        except subprocess.TimeoutExpired:
            raise StepFailed("the app did not quit from Sorvela ▸ Quit Sorvela")

    def alive(self):
        return self.process is not None and self.process.poll() is None

    # -- The accessibility tree -------------------------------------------------------

    def application(self):
        import pyatspi
        desktop = pyatspi.Registry.getDesktop(0)
        for application in desktop:
            if application is not None and application.name == "sorvela":
                return application
        return None

    def find_node(self, predicate, root=None, limit=20000):
        root = root or self.application()
        if root is None:
            return None
        stack = [root]
        seen = 0
        while stack and seen < limit:
            node = stack.pop()
            seen += 1
            try:
                if predicate(node):
                    return node
                stack.extend(child for child in node if child is not None)
            except Exception:
                continue  # a node that went away while we looked
        return None

    def find(self, name, role=None, timeout=20.0, showing=True):
        def matches(node):
            if node.name != name or (role and node.getRoleName() != role):
                return False
            if not showing:
                return True
            import pyatspi
            return node.getState().contains(pyatspi.STATE_SHOWING)
        return wait_for(f"“{name}”" + (f" ({role})" if role else ""),
                        lambda: self.find_node(matches), timeout)

    def exists(self, name, role=None):
        """Whether a control of that name is on screen now."""
        return self.find_node(lambda n: n.name == name and (role is None or n.getRoleName() == role)
                              and self.is_showing(n)) is not None

    def is_showing(self, node):
        import pyatspi
        return node.getState().contains(pyatspi.STATE_SHOWING)

    def tiles(self, view="Photos"):
        """The photo tiles of the grid ("Photos") or the filmstrip ("Filmstrip"), in order."""
        tiles = self.find(view, role="list")
        return [tiles.getChildAtIndex(i) for i in range(tiles.childCount)]

    def tile(self, name, view="Photos"):
        """The tile of the photo with this file name."""
        return wait_for(f"the tile of {name}", lambda: next(
            (tile for tile in self.tiles(view) if tile.name == name), None))

    def focused_photo(self, view="Photos"):
        """The file name of the selected (focused) tile."""
        import pyatspi
        return next((tile.name for tile in self.tiles(view)
                     if tile.getState().contains(pyatspi.STATE_SELECTED)), None)

    def click_at_right_end(self, node):
        import pyatspi
        box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        run("xdotool", "mousemove", "--sync", str(box.x + box.width - 5), str(box.y + box.height // 2), "click", "1")
        time.sleep(0.3)

    def centre(self, node):
        import pyatspi
        box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        return box.x + box.width // 2, box.y + box.height // 2

    # -- Input -----------------------------------------------------------------------

    def key(self, *keys):
        for key in keys:
            run("xdotool", "key", "--clearmodifiers", key)
            time.sleep(0.15)

    def type(self, text):
        run("xdotool", "type", "--delay", "40", text)

    def click(self, node, button=1):
        x, y = self.centre(node)
        run("xdotool", "mousemove", "--sync", str(x), str(y), "click", str(button))
        time.sleep(0.3)

    # -- Screenshots -----------------------------------------------------------------

    def screenshot(self, name):
        """Saves the screen and checks it shows something: not one flat colour."""
        self.shots += 1
        path = os.path.join(self.artifacts, f"{self.shots:02d}-{name}.png")
        run("import", "-window", "root", path)
        deviation = float(run("convert", path, "-colorspace", "Gray", "-format", "%[fx:standard_deviation]", "info:"))
        if deviation < 0.02:
            raise StepFailed(f"the screen is blank in {path}")
        for alert in ("Couldn't Delete", "Couldn't Eject", "Rating Not Saved", "Couldn't Start Copy",
                      "Preset Problem", "Can't Preview"):
            if self.exists(alert):
                raise StepFailed(f"“{alert}” is showing in {path}")
        return path


def exif(path, *tags):
    out = run("exiftool", "-json", "-n", *[f"-{t}" for t in tags], path)
    return json.loads(out)[0]


def image_size(path):
    width, height = run("identify", "-format", "%w %h", path).split()
    return int(width), int(height)


def mean_colour(path):
    return [float(v) for v in run("convert", path, "-resize", "64x64!", "-format",
                                  "%[fx:mean.r] %[fx:mean.g] %[fx:mean.b]", "info:").split()]


class Journey:
    def __init__(self, args):
        self.args = args
        os.makedirs(args.artifacts, exist_ok=True)
        self.root = tempfile.mkdtemp(prefix="run-", dir=args.artifacts)
        self.home = os.path.join(self.root, "home")
        self.card = os.path.join(self.root, "card", "DCIM", "100CANON")
        self.backup = os.path.join(self.root, "Backup")
        self.artifacts = args.artifacts
        for folder in (self.home, self.card, self.backup):
            os.makedirs(folder, exist_ok=True)

    # The card, copied in capture order: the scan sorts by each file's creation time.
    SHOTS = [
        ("IMG_0001.CR3", "raw/canon_eos_r6_pruned.cr3"),
        ("IMG_0002.JPG", "jpeg/camera/canon_eos5dmk3_22mp.jpg"),
        ("IMG_0003.JPG", "jpeg/camera/nikon_d3100_14mp.jpg"),
        ("IMG_0004.JPG", "jpeg/camera/canon_eos450d_12mp.jpg"),
        ("IMG_0005.JPG", "jpeg/camera/kodak_pixpro_s1_16mp.jpg"),
    ]

    def lay_out_card(self):
        for name, source in self.SHOTS:
            shutil.copyfile(os.path.join(self.args.testdata, source), os.path.join(self.card, name))
            time.sleep(0.05)

    def write_settings(self):
        export = {"format": "jpeg", "quality": 0.85, "uses16Bit": False, "keepsLocation": False,
                  "appliesLook": True, "longEdge": 1600}
        settings = {
            "lastSource": self.card,
            "copyDestination": self.backup,
            "exportSettings": {"$data": base64.b64encode(json.dumps(export).encode()).decode()},
            "shareAnonymousUsage": False,
        }
        folder = os.path.join(self.home, ".config", "sorvela")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "settings.json"), "w") as out:
            json.dump(settings, out)

    def settings(self):
        with open(os.path.join(self.home, ".config", "sorvela", "settings.json")) as saved:
            return json.load(saved)

    def run(self):
        self.lay_out_card()
        self.write_settings()
        display = Display(self.home)
        app = App(self.args.app, display, self.artifacts)
        steps = [
            ("open the card", self.open_card),
            ("move with the arrow keys", self.move_with_arrows),
            ("rate the RAW shot 4", self.rate_raw),
            ("mark three photos", self.mark_three),
            ("open the loupe", self.open_loupe),
            ("choose a built-in preset", self.choose_preset),
            ("adjust exposure", self.adjust_exposure),
            ("copy the marked photos", self.copy_marked),
            ("export them as JPEG at 1600 px", self.export_marked),
            ("delete a reject", self.delete_reject),
            ("quit and relaunch", self.relaunch),
        ]
        try:
            app.launch()
            for title, step in steps:
                print(f"-- {title}", flush=True)
                try:
                    step(app)
                except StepFailed as failure:
                    shot = app.screenshot("failed") if app.alive() else "(the app is gone)"
                    raise StepFailed(f"step “{title}”: {failure}; screenshot {shot}")
                if not app.alive():
                    raise StepFailed(f"step “{title}”: the app exited")
            if app.alive():
                app.quit()
        finally:
            if app.alive():
                app.process.kill()
            display.close()
            shutil.rmtree(self.root, ignore_errors=True)

    # -- Steps -----------------------------------------------------------------------

    def open_card(self, app):
        # "lastSource" brings the card back on the first refresh; the status bar counts it.
        app.find(f"{len(self.SHOTS)} of {len(self.SHOTS)} files", timeout=30)
        settle(3)  # thumbnails decode
        app.screenshot("grid")

    def move_with_arrows(self, app):
        app.key("Right", "Right")
        wait_for("IMG_0003.JPG focused", lambda: app.focused_photo() == "IMG_0003.JPG", timeout=10)
        app.screenshot("focus-third")
        app.key("Left", "Left")
        wait_for("IMG_0001.CR3 focused", lambda: app.focused_photo() == "IMG_0001.CR3", timeout=10)
        app.screenshot("focus-first")

    def rate_raw(self, app):
        app.key("4")
        sidecar = os.path.join(self.card, "IMG_0001.xmp")
        wait_for("the RAW's sidecar", lambda: os.path.exists(sidecar), timeout=10)
        rating = wait_for("rating 4 in the sidecar",
                          lambda: exif(sidecar, "XMP:Rating").get("Rating") == 4, timeout=10)
        app.screenshot("rated")

    def mark_three(self, app):
        app.key("s", "Right", "s", "Right", "s")
        # The status bar counts the marks and their bytes.
        wait_for("three marks in the status bar",
                 lambda: app.find_node(lambda n: n.name.startswith("3 marked · ")), timeout=10)
        for name in ("IMG_0001.CR3", "IMG_0002.JPG", "IMG_0003.JPG"):
            if not app.tile(name).description.startswith("Marked"):
                raise StepFailed(f"{name} is not marked: “{app.tile(name).description}”")
        app.screenshot("marked")

    def open_loupe(self, app):
        app.key("Left", "Left", "space")
        app.find("1 / 5", timeout=10)
        settle(3)  # the sharp image follows the preview
        app.screenshot("loupe")

    def choose_preset(self, app):
        app.key("p")  # the Presets tab
        app.key("bracketright")  # the first preset
        self.preset = wait_for("a chosen preset", lambda: self.settings().get("expandedPresetCategories"),
                               timeout=10)
        settle(3)
        app.screenshot("preset")

    def adjust_exposure(self, app):
        app.key("e")  # the Edit tab
        app.click(app.find("Exposure value", role="push button"))
        app.type("0.5")
        app.key("Return")
        slider = app.find("Exposure", role="slider")
        wait_for("the Exposure slider at 0.5", lambda: abs(slider.queryValue().currentValue - 0.5) < 1e-9,
                 timeout=10)
        settle(3)
        app.screenshot("exposure")

    def copy_marked(self, app):
        app.key("ctrl+Return")  # Photo ▸ Copy Marked Files, into the remembered folder
        app.find("Copy Complete", timeout=120)
        app.screenshot("copied")
        app.click(app.find("Done", role="push button"))
        for name in ("IMG_0001.CR3", "IMG_0002.JPG", "IMG_0003.JPG"):
            copy = os.path.join(self.backup, name)
            if not os.path.exists(copy) or not filecmp.cmp(copy, os.path.join(self.card, name), shallow=False):
                raise StepFailed(f"{name} was not copied byte for byte")
        carried = os.path.join(self.backup, "IMG_0001.xmp")
        if not os.path.exists(carried) or exif(carried, "XMP:Rating").get("Rating") != 4:
            raise StepFailed("the RAW's sidecar did not come along with its rating")

    def export_marked(self, app):
        # The Copy button over the loupe: its arrow, at the right end, opens its menu.
        button = wait_for("the Copy button", lambda: app.find_node(
            lambda n: n.name.startswith("Copy 3 ") and app.is_showing(n)))
        app.click_at_right_end(button)
        app.click(app.find("Export 3 Photos…", role="menu item"))
        app.screenshot("export-options")
        app.click(app.find("Export", role="push button"))
        app.find("Done", role="push button", timeout=180)
        app.screenshot("exported")
        app.click(app.find("Done", role="push button"))
        # Exports go to the copy destination too, as JPEGs named after their originals.
        exported = sorted(f for f in os.listdir(self.backup) if f.endswith(".jpg"))
        if len(exported) != 3:
            raise StepFailed(f"expected three exported JPEGs, found {exported}")
        for name in exported:
            if max(image_size(os.path.join(self.backup, name))) != 1600:
                raise StepFailed(f"{name} is not 1600 pixels on its long edge")
        # The look is visibly applied: the exported photo's colours differ from the original's.
        original = mean_colour(os.path.join(self.card, "IMG_0002.JPG"))
        looked = mean_colour(os.path.join(self.backup, "IMG_0002.jpg"))
        if max(abs(a - b) for a, b in zip(original, looked)) < 0.01:
            raise StepFailed("the export looks like the original: no look was applied")

    def delete_reject(self, app):
        app.click(app.tile("IMG_0005.JPG", view="Filmstrip"))
        app.find("5 / 5", timeout=10)
        # Through the menu bar this time: Photo ▸ Delete…
        app.click(app.find("Photo", role="menu item"))
        app.click(app.find("Delete…", role="menu item"))
        app.screenshot("delete-sheet")
        app.click(app.find("Move to Trash", role="push button"))
        trash = os.path.join(self.home, ".local", "share", "Trash")
        wait_for("the reject in the Trash",
                 lambda: os.path.exists(os.path.join(trash, "files", "IMG_0005.JPG")), timeout=20)
        if not os.path.exists(os.path.join(trash, "info", "IMG_0005.JPG.trashinfo")):
            raise StepFailed("the Trash has no .trashinfo for the reject")
        if os.path.exists(os.path.join(self.card, "IMG_0005.JPG")):
            raise StepFailed("the reject is still on the card")
        # The photo before it is shown, and the keys are the photos' again without a click.
        app.find("4 / 4", timeout=10)
        app.key("Left")
        app.find("3 / 4", timeout=10)
        app.screenshot("deleted")

    def relaunch(self, app):
        app.quit()
        app.launch()
        app.find("4 of 4 files", timeout=30)
        with open(os.path.join(self.home, ".local", "share", "sorvela", "Edits.json")) as saved:
            edits = json.load(saved)
        sidecar = os.path.join(self.card, "IMG_0001.xmp")
        if abs(edits.get(sidecar, {}).get("exposure", 0) - 0.5) > 1e-9:
            raise StepFailed(f"the exposure edit was not kept: {edits}")
        if self.settings().get("inspectorTab") != "edit":
            raise StepFailed("the inspector's tab was not kept")
        settle(2)
        app.screenshot("relaunched")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--app", required=True)
    parser.add_argument("--testdata", required=True)
    parser.add_argument("--artifacts", required=True)
    parser.add_argument("--slowdown", type=float, default=1.0,
                        help="how many times slower than a plain build the app runs")
    args = parser.parse_args()
    global slowdown
    slowdown = max(1.0, args.slowdown)
    try:
        need(os.path.isdir(args.testdata), f"the shared camera files are not at {args.testdata}")
        for tool in ("Xvfb", "xdotool", "import", "convert", "identify", "exiftool", "dbus-daemon"):
            need(shutil.which(tool), f"{tool} is not installed (scripts/setup installs it)")
        need(os.path.exists("/usr/libexec/at-spi-bus-launcher"), "at-spi2-core is not installed")
        # Imported for real only once the buses run: importing it connects to them.
        need(importlib.util.find_spec("pyatspi"), "python3-pyatspi is not installed")
        Journey(args).run()
    except Skip as skip:
        print(f"SKIPPED: {skip}")
        return SKIPPED
    except (StepFailed, subprocess.CalledProcessError) as failure:
        print(f"FAILED: {failure}")
        return 1
    print("the journey passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
