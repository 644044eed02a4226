#!/usr/bin/env python3
"""Writes the whole-game sessions `make run` plays, one for each screen it is played at, from the
nine level scripts (GameData/Brellix/input/levelNN.input) joined by the menus around them:
GameData/Brellix/input/session.input for the default 480 x 270 screen and
session-WxH@S.input for each other screen of SCREENS (`make run RUN_SCREEN=WxH@S` picks it).

  make-session-input.py           writes the files
  make-session-input.py --check   exits 1 (naming the first differing line) when a file is not
                                  what the level scripts give now

Touches are in points from the top left of the screen's view. The level scripts are written for
the default 375 x 667 view, so their touches are moved to the same place relative to the view;
the menus' touches are placed from the menu's layout, which its canvas fits whole and centred in
any view.
"""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
INPUT = os.path.join(ROOT, "GameData", "Brellix", "input")
# The screens the sessions are played at, as `-screen` takes them, and each one's file.
SCREENS = [("480x270@1", "session.input"), ("960x540@1", "session-960x540@1.input"), ("375x667@1", "session-375x667@1.input"),
           ("375x667@2", "session-375x667@2.input")]
SESSION = os.path.join(INPUT, "session.input")
SCREEN = "480x270@1"
VIEW = (480, 270)  # the screen's view in points
LEVEL_VIEW = (375, 667)
LEVELS = 9
# Frames after a level script's last event when return takes its results' Next: the level's
# finish comes before it, and the results' reveal four seconds after the finish.
NEXT_AFTER_LAST = 250
START_CAPTURE = 150
# Level 1's script first walks the player into the pit behind the start, so its start is taken
# before that, as its opening zoom ends.
START_CAPTURES = {1: 69}
# A level's first pause is captured this many frames after it, its panel shown.
PAUSE_CAPTURE_AFTER = 10
# A level's mid capture comes halfway through its script, but where its middle shows little but
# the player: level 9's launcher carries them through the open sky there, so its capture is
# taken over the drawn ground before it.
MID_CAPTURE = {9: 670}
# The results are captured this many frames before Next, with the reveal over.
RESULTS_BEFORE_NEXT = 10

HEADER = """\
# The whole game in one session, for `make run` (brellix -screen {screen} -input): written by
# scripts/make-session-input.py from the nine level scripts; edit those or the script, then run it.
# The title waits for a touch; the menu's toggle opens the main list, Play the level select and
# its level button the first level. Each level is its own script's lines, then return on its
# results panel's Next once they are revealed, which opens the next level (the ninth's returns
# to the menu). The named captures are written under -capture DIR: NAME.png.
"""

MENU_TO_FIRST_LEVEL = """\
wait scene Boot timeout=60
+20 capture title
+30 touch began id=1 x={cx} y={cy} taps=1
+32 touch ended id=1 x={cx} y={cy}
wait scene MainMenu timeout=120
+30 key return
+55 capture menu
"""

# Before the first level, the options turn on the HUD's three displays (the timer, the deaths
# and the collectables), shown in English; Back returns to the list, which selects Play, and
# Play opens the level select, whose arrows page to the second group of levels and back to the
# first, whose first level's button is selected again. Points of the menu's layout, as for
# the options at the end.
HUD_TOGGLES = [(57.5, 225), (57.5, 199), (57.5, 173)]
NEXT_PAGE, PREVIOUS_PAGE = (327.5, 520), (47.5, 520)
# Level 1 starts this much later than it would straight from the menu's list: a whole number of
# seconds, so the level's music and physics steps meet as they did.
OPTIONS_FIRST_FRAMES = 360


def menu_to_first_level():
    lines = options_touch(60, 187.5, 330)  # Options
    at = 100
    for x, y in HUD_TOGGLES:
        lines += options_touch(at, x, y)
        at += 20
    lines += ["+%d capture options-en" % (at + 10)]
    lines += options_touch(at + 20, 50, 90)  # Back
    at += 70
    lines += ["+%d key return" % at, "+%d capture level-select-1" % (at + 30)]
    lines += options_touch(at + 40, *NEXT_PAGE)
    lines += ["+%d capture level-select-2" % (at + 70)]
    lines += options_touch(at + 80, *PREVIOUS_PAGE)
    start = 110 + OPTIONS_FIRST_FRAMES
    if start < at + 110:
        raise SystemExit("the menu's steps before the first level take longer than OPTIONS_FIRST_FRAMES")
    lines += ["+%d key return" % start]
    return "\n".join(lines) + "\n"


def header():
    return HEADER.format(screen=SCREEN) + MENU_TO_FIRST_LEVEL.format(cx=VIEW[0] // 2, cy=VIEW[1] // 2) + menu_to_first_level()


# The options once level 9's Next has brought the menu back, and the quit. Return on the menu
# toggle opens the panel the menu was last in (the level select: the menu keeps it across
# scenes), whose Back opens the list, and its Options the options. The menu's canvas fits its 375 x 667 layout whole into the view, centred (scale
# s, the smaller of the view's two ratios to it), so a point (x, y) of its layout, from the
# bottom left, is touched at the view's centre moved by ((x - 187.5) s, (333.5 - y) s); the
# options' contents where their panel opens, centred at (187.5, 355). On opening, the options
# select their volume slider, which each
OPTIONS_VOLUME_STEPS = 3
OPTIONS_LANGUAGE_STEPS = 3
OPTIONS_JUMP_KEY = "j"


def layout_point(x, y):
    scale = min(VIEW[0] / LEVEL_VIEW[0], VIEW[1] / LEVEL_VIEW[1])
    return int(round(VIEW[0] / 2 + (x - LEVEL_VIEW[0] / 2) * scale)), int(round(VIEW[1] / 2 - (y - LEVEL_VIEW[1] / 2) * scale))


def options_touch(at, x, y):
    px, py = layout_point(x, y)
    return ["+%d touch began id=1 x=%d y=%d taps=1" % (at, px, py), "+%d touch ended id=1 x=%d y=%d" % (at + 2, px, py)]


def options_to_quit(previous_next):
    lines = ["wait scene MainMenu timeout=%d" % (previous_next + 300), "+60 capture menu-end", "+70 key return"]
    lines += options_touch(110, 50, 90)  # Back
    lines += options_touch(150, 187.5, 330)  # Options
    at = 180
    for _ in range(OPTIONS_VOLUME_STEPS):
        lines.append("+%d key left" % at)
        at += 30
    for _ in range(OPTIONS_LANGUAGE_STEPS):
        lines += options_touch(at, 307.5, 423)  # the selector's Next
        at += 20
    lines += options_touch(at, 187.5, 395)  # Apply
    lines += options_touch(at + 20, 147.5, 253)  # the jump key
    lines += ["+%d key %s" % (at + 40, OPTIONS_JUMP_KEY), "+%d capture options-pt" % (at + 70)]
    lines += options_touch(at + 80, 50, 90)  # Back
    # The list as it first showed, once the touch's sparks have faded.
    lines += ["+%d capture menu-pt" % (at + 160)]
    lines += options_touch(at + 180, 187.5, 30)  # Quit
    return "\n".join(lines[:1] + ["# the options"] + lines[1:]) + "\n"


def stamp(line):
    m = re.match(r"\+(\d+) ", line)
    return int(m.group(1)) if m else None


def moved_touch(line):
    """A touch of the level scripts' view at the same place of the session's."""

    def scale(m):
        axis = 0 if m.group(1) == "x" else 1
        value = float(m.group(2)) * VIEW[axis] / LEVEL_VIEW[axis]
        return "%s=%d" % (m.group(1), int(round(value)))

    if " touch " not in line:
        return line
    return re.sub(r"\b([xy])=([0-9.]+)", scale, line)


def waited_from(wait, previous):
    """A level script's wait, whose timeout counts from the run's start, counted from the
    previous level's activation instead: its Next comes that much later."""
    m = re.match(r"(wait scene \S+) timeout=(\d+)$", wait)
    if not m:
        raise SystemExit("a level script's wait names its scene and a timeout: " + wait)
    return "%s timeout=%d" % (m.group(1), int(m.group(2)) + previous)


def level_block(number, previous_next):
    name = "level%02d" % number
    path = os.path.join(INPUT, name + ".input")
    with open(path) as f:
        lines = [l.rstrip("\n") for l in f]
    events = [l for l in lines if l.strip() and not l.lstrip().startswith("#")]
    waits = [l for l in events if l.startswith("wait ")]
    if len(waits) != 1 or events[0] != waits[0]:
        raise SystemExit("%s: a level script starts with its one wait" % path)
    body = [moved_touch(l) for l in events[1:]]
    stamps = [stamp(l) for l in body]
    if None in stamps:
        raise SystemExit("%s: every event after the wait is stamped +N" % path)
    last = max(stamps)
    nxt = last + NEXT_AFTER_LAST
    wait = waited_from(waits[0], OPTIONS_FIRST_FRAMES if number == 1 else previous_next)
    out = ["# %s" % name, wait, "+%d capture %s-start" % (START_CAPTURES.get(number, START_CAPTURE), name)]
    pauses = [stamp(l) for l in body if l.endswith(" key escape")]
    if pauses:
        out.append("+%d capture %s-pause" % (pauses[0] + PAUSE_CAPTURE_AFTER, name))
    out += body
    out += ["+%d capture %s-mid" % (MID_CAPTURE.get(number, last // 2), name), "+%d capture %s-results" % (nxt - RESULTS_BEFORE_NEXT, name), "+%d key return" % nxt]
    return "\n".join(out) + "\n", nxt


def session():
    text, nxt = header(), 0
    for number in range(1, LEVELS + 1):
        block, nxt = level_block(number, nxt)
        text += block
    return text + options_to_quit(nxt)


def at_screen(screen):
    """Sets the screen the session is made for."""
    global SCREEN, VIEW
    m = re.match(r"(\d+)x(\d+)@(\d+)$", screen)
    SCREEN, VIEW = screen, (int(m.group(1)), int(m.group(2)))


def check(path, text):
    try:
        with open(path) as f:
            current = f.read()
    except OSError:
        current = ""
    if current == text:
        return True
    have, want = current.splitlines(), text.splitlines()
    for i in range(max(len(have), len(want))):
        a = have[i] if i < len(have) else "<end>"
        b = want[i] if i < len(want) else "<end>"
        if a != b:
            print("%s:%d: is '%s', the level scripts give '%s'; run scripts/make-session-input.py" % (path, i + 1, a, b))
            return False
    return True


def main():
    if sys.argv[1:] not in ([], ["--check"]):
        print(__doc__)
        return 2
    failed = False
    for screen, name in SCREENS:
        at_screen(screen)
        path = SESSION if name == "session.input" else os.path.join(os.path.dirname(SESSION), name)
        text = session()
        if sys.argv[1:] == ["--check"]:
            failed = not check(path, text) or failed
            continue
        with open(path, "w") as f:
            f.write(text)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
