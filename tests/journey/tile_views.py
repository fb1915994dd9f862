#!/usr/bin/python3
"""What a screen reader finds of the grid and the filmstrip in the real Sorvela.

Starts the built `sorvela` under Xvfb with a session and accessibility bus, as the journey
does, on a folder of three real camera files, and reads the tile views through AT-SPI:
each view is a list whose children are its tiles, named by file, with their marks and
stars as the value (the description), the focused photo selected, and the mark action,
which is carried out through AT-SPI as a screen reader would.

Exit codes: 0 passed, 1 a check failed, 77 skipped (a tool or the camera files are missing).
"""

import argparse
import importlib.util
import json
import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from journey import SKIPPED, App, Display, Skip, StepFailed, need, wait_for  # noqa: E402

FILES = [
    ("IMG_0001.JPG", "jpeg/camera/canon_eos5dmk3_22mp.jpg"),
    ("IMG_0002.JPG", "jpeg/camera/nikon_d3100_14mp.jpg"),
    ("IMG_0003.CR3", "raw/canon_eos_r6_pruned.cr3"),
]


def check(condition, what):
    if not condition:
        raise StepFailed(what)


class TileViews:
    def __init__(self, args):
        self.args = args
        os.makedirs(args.artifacts, exist_ok=True)
        self.root = tempfile.mkdtemp(prefix="tiles-", dir=args.artifacts)
        self.home = os.path.join(self.root, "home")
        self.folder = os.path.join(self.root, "Shoot")
        os.makedirs(self.folder)
        for name, source in FILES:
            shutil.copyfile(os.path.join(args.testdata, source), os.path.join(self.folder, name))
            time.sleep(0.05)  # the capture order is the files' creation order
        settings = os.path.join(self.home, ".config", "sorvela")
        os.makedirs(settings)
        with open(os.path.join(settings, "settings.json"), "w") as out:
            json.dump({"lastSource": self.folder, "shareAnonymousUsage": False}, out)

    def run(self):
        display = Display(self.home)
        app = App(self.args.app, display, self.args.artifacts)
        try:
            app.launch()
            app.find(f"{len(FILES)} of {len(FILES)} files", timeout=30)
            self.grid(app)
            self.filmstrip(app)
            app.quit()
        except StepFailed:
            if app.alive():
                app.screenshot("tiles-failed")
            raise
        finally:
            if app.alive():
                app.process.kill()
            display.close()
            shutil.rmtree(self.root, ignore_errors=True)

    @staticmethod
    def is_selected(node):
        import pyatspi
        return node.getState().contains(pyatspi.STATE_SELECTED)

    @staticmethod
    def mark_action(node):
        action = node.queryAction()
        return action, [action.getName(i) for i in range(action.nActions)]

    def grid(self, app):
        tiles = app.tiles("Photos")
        check([t.name for t in tiles] == [name for name, _ in FILES],
              f"the grid's tiles are {[t.name for t in tiles]}")
        check(all(t.getRoleName() == "image" for t in tiles), "a grid tile is not an image")
        check(app.focused_photo() == "IMG_0001.JPG", "the first photo's tile is not the selected one")

        # A click focuses the photo: its tile is the selected one. A rating shows in its value.
        second = tiles[1]
        app.click(second)
        wait_for("the clicked tile selected", lambda: self.is_selected(second), timeout=10)
        check(app.focused_photo() == "IMG_0002.JPG" and not self.is_selected(tiles[0]),
              "another tile is selected too")
        app.key("3")
        wait_for("3 of 5 stars in the value", lambda: "3 of 5 stars" in second.description, timeout=10)

        # The mark action, carried out through AT-SPI, marks the photo and then unmarks it.
        action, names = self.mark_action(second)
        check(names == ["Mark for Copy"], f"the tile's actions are {names}")
        action.doAction(0)
        wait_for("“Marked” in the value", lambda: second.description.startswith("Marked, 3 of 5 stars"),
                 timeout=10)
        wait_for("the status bar counting the mark",
                 lambda: app.find_node(lambda n: n.name.startswith("1 marked · ")), timeout=10)
        check(self.mark_action(second)[1] == ["Unmark for Copy"], "the action did not turn to unmark")
        app.screenshot("tiles-grid")

    def filmstrip(self, app):
        app.key("space")
        tiles = app.tiles("Filmstrip")
        check([t.name for t in tiles] == [name for name, _ in FILES],
              f"the filmstrip's tiles are {[t.name for t in tiles]}")
        check(app.focused_photo("Filmstrip") == "IMG_0002.JPG",
              "the filmstrip does not select the focused photo")
        check(tiles[1].description.startswith("Marked, 3 of 5 stars"),
              f"the filmstrip tile's value is “{tiles[1].description}”")
        action, names = self.mark_action(tiles[1])
        check(names == ["Unmark for Copy"], f"the filmstrip tile's actions are {names}")
        action.doAction(0)
        wait_for("the mark gone", lambda: not tiles[1].description.startswith("Marked"), timeout=10)
        app.screenshot("tiles-filmstrip")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--app", required=True)
    parser.add_argument("--testdata", required=True)
    parser.add_argument("--artifacts", required=True)
    args = parser.parse_args()
    try:
        need(os.path.isdir(args.testdata), f"the shared camera files are not at {args.testdata}")
        for tool in ("Xvfb", "xdotool", "import", "convert", "dbus-daemon"):
            need(shutil.which(tool), f"{tool} is not installed (scripts/setup installs it)")
        need(os.path.exists("/usr/libexec/at-spi-bus-launcher"), "at-spi2-core is not installed")
        need(importlib.util.find_spec("pyatspi"), "python3-pyatspi is not installed")
        TileViews(args).run()
    except Skip as skip:
        print(f"SKIPPED: {skip}")
        return SKIPPED
    except StepFailed as failure:
        print(f"FAILED: {failure}")
        return 1
    print("the tile views read as they should")
    return 0


if __name__ == "__main__":
    sys.exit(main())
