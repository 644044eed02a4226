#!/usr/bin/env python3
"""Writes the level select's contents into GameData/Brellix/levels/menu.json, between its two
marker lines: the page arrows and label, and one page for each group of levels, each level a
row of its button (titled by its information panel), best score, and three medals with the
collected count, the best time and the deaths.

  make-level-select.py           rewrites the contents
  make-level-select.py --check   exits 1 when the file's contents are not what this script writes
"""
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MENU = os.path.join(ROOT, "GameData", "Brellix", "levels", "menu.json")
BEGIN = "// The level select's contents, written by scripts/make-level-select.py: edit the script and run it."
END = "// The end of the written contents."
# The game's two groups of levels: the first four, then five more; each is a page.
GROUPS = [("GameTexts.World1", "1 / 2", (0.4, 0.8, 1.0), [1, 2, 3, 4]), ("GameTexts.World2", "2 / 2", (1.0, 0.7, 0.3), [5, 6, 7, 8, 9])]
# Rows from the top of the 320 x 400 panel: a button line and a medal line each.
FIRST_ROW, ROW_STEP, LINE = 120, 62, 13
WHITE = '{ "r": 1, "g": 1, "b": 1, "a": 1 }'
FONT = 20
TIME_FONT = 24  # above the size the time's hundredths are given, so they read smaller
# A button's black text on its white ground, bold so that its strokes read at small sizes, and
# on the orange that marks the selected button.
DARK = '{ "r": 0, "g": 0, "b": 0, "a": 1 }'
# A button's colours: white, orange while selected (3:1 against the white).
COLOURS = ('"m_Colors": { "m_NormalColor": { "r": 1, "g": 1, "b": 1, "a": 1 }, "m_HighlightedColor": { "r": 0.95, "g": 0.42, "b": 0, "a": 1 }, '
           '"m_PressedColor": { "r": 0.75, "g": 0.33, "b": 0, "a": 1 }, "m_DisabledColor": { "r": 0.78, "g": 0.78, "b": 0.78, "a": 0.5 }, "m_ColorMultiplier": 1, "m_FadeDuration": 0.1 }, ')
ARROW_FONT = 18  # filled triangles, whose solid shapes stand out where thin chevrons blur


def rect(x, y, w, h, rid=None):
    ident = ' "id": "%s",' % rid if rid else ""
    return '{ "class": "RectTransform",%s "fields": { "m_AnchoredPosition": { "x": %s, "y": %s }, "m_SizeDelta": { "x": %s, "y": %s } } }' % (ident, x, y, w, h)


def text(tid, value, size=FONT, align=4, colour=WHITE):
    return ('{ "class": "MonoBehaviour", "id": "%s", "fields": { "m_Enabled": true, "m_Script": { "$ref": "script:Text" }, "m_RaycastTarget": false, '
            '"m_Color": %s, "m_FontData": { "m_Font": { "$ref": "builtin:defaultFont" }, "m_FontSize": %d%s, "m_Alignment": %d }, "m_Text": "%s" } }') % (
                tid, colour, size, ', "m_FontStyle": 1' if colour == DARK else "", align, value)


def image(iid, sprite, colour=None, raycast=False):
    fields = '"m_Enabled": true, "m_Script": { "$ref": "script:Image" }'
    if not raycast:
        fields += ', "m_RaycastTarget": false'
    if sprite:
        fields += ', "m_Sprite": { "$ref": "%s" }' % sprite
    if colour:
        fields += ', "m_Color": %s' % colour
    return '{ "class": "MonoBehaviour", "id": "%s", "fields": { %s } }' % (iid, fields)


def obj(name, components, children=None, oid=None, indent=20):
    pad = " " * indent
    ident = '"id": "%s", ' % oid if oid else ""
    lines = ['%s{ %s"name": "%s", "fields": { "m_IsActive": true, "m_Layer": 5 },' % (pad, ident, name), pad + '  "components": [']
    lines += [pad + "    " + c + "," for c in components]
    lines[-1] = lines[-1][:-1] + (" ]," if children else " ] },")
    if children:
        lines.append(pad + '  "children": [')
        lines += children
        lines[-1] = lines[-1].rstrip(",") + " ] },"
    return lines


def arrow(name, x, y, ident, step):
    label = obj("Label", ['{ "class": "RectTransform", "fields": { "m_AnchorMin": { "x": 0, "y": 0 }, "m_AnchorMax": { "x": 1, "y": 1 }, "m_SizeDelta": { "x": 0, "y": 0 } } }',
                          '{ "class": "CanvasRenderer" }', text(ident + "Label", "\u25c0" if step < 0 else "\u25b6", size=ARROW_FONT, colour=DARK)], indent=24)
    return obj(name, [rect(x, y, 40, 40), '{ "class": "CanvasRenderer" }', image(ident + "Image", "global:whiteSprite", raycast=True),
                      ('{ "class": "MonoBehaviour", "id": "%sButton", "fields": { "m_Enabled": true, "m_Script": { "$ref": "script:Button" }, ' + COLOURS + '"m_TargetGraphic": { "$ref": "%sImage" }, '
                       '"m_OnClick": { "calls": [ { "target": { "$ref": "menuSounds" }, "method": "Play", "mode": "string", "argument": "MenuSubmit" }, { "target": { "$ref": "carouselScript" }, "method": "%s", "mode": "void" } ] } } }') % (ident, ident, "Previous" if step < 0 else "Next")],
               label, oid=ident + "Page")


def level_row(n, y):
    i = "level%d" % n
    top, bottom = y + LINE, y - LINE
    button_label = obj("Title", ['{ "class": "RectTransform", "fields": { "m_AnchorMin": { "x": 0, "y": 0 }, "m_AnchorMax": { "x": 1, "y": 1 }, "m_SizeDelta": { "x": 0, "y": 0 } } }',
                                 '{ "class": "CanvasRenderer" }', text(i + "Title", "", colour=DARK)], indent=28)
    button = obj("Level%d" % n, [rect(-85, top, 140, 26, i + "Rect"), '{ "class": "CanvasRenderer" }', image(i + "Image", "global:whiteSprite", raycast=True),
                                 ('{ "class": "MonoBehaviour", "id": "%sButton", "fields": { "m_Enabled": true, "m_Script": { "$ref": "script:Button" }, ' + COLOURS + '"m_TargetGraphic": { "$ref": "%sImage" }, '
                                  '"m_OnClick": { "calls": [ { "target": { "$ref": "menuSounds" }, "method": "Play", "mode": "string", "argument": "MenuSubmit" }, { "target": { "$ref": "%sElement" }, "method": "StartLevel", "mode": "void" } ] } } }') % (i, i, i),
                                 ('{ "class": "MonoBehaviour", "id": "%sElement", "fields": { "m_Enabled": true, "m_Script": { "$ref": "script:MainMenu" }, "button": { "$ref": "%sButton" }, '
                                  '"levelInfo": { "$ref": "%sInfo" }, "child": { "$ref": "%sRect" }, "pressScale": { "x": 0.9, "y": 0.9, "z": 1 }, '
                                  '"highlightScale": { "x": 1.05, "y": 1.05, "z": 1 }, "items": [], "buttons": [] } }') % (i, i, i, i)],
                 button_label, oid=i, indent=24)
    out = button
    out += obj("Score", [rect(80, top, 140, 26), '{ "class": "CanvasRenderer" }', text(i + "Score", "")], indent=24)
    out += obj("Stats", [rect(0, bottom, 320, 26), '{ "class": "CanvasRenderer" }', image(i + "Stats", None, '{ "r": 1, "g": 1, "b": 1, "a": 0.1 }')], indent=24)
    for name, x, w, align in [("Collected", -89, 70, 3), ("Time", 21, 100, 3), ("Deaths", 125, 60, 3)]:
        size = TIME_FONT if name == "Time" else FONT
        out += obj(name, [rect(x, bottom, w, 26), '{ "class": "CanvasRenderer" }', text(i + name, "", size, align)], indent=24)
    for name, x in [("CollectMedal", -140), ("TimeMedal", -45), ("DeathMedal", 80)]:
        out += obj(name, [rect(x, bottom, 18, 18), '{ "class": "CanvasRenderer" }', image(i + name, "global:lockedMedal")], indent=24)
    info = ('{ "class": "MonoBehaviour", "id": "%sInfo", "fields": { "m_Enabled": true, "m_Script": { "$ref": "script:LevelInfoPanel" }, "levelNumber": %d, "levelTag": "", '
            '"titleText": { "$ref": "%sTitle" }, "statsGroup": { "$ref": "%sStats" }, "scoreText": { "$ref": "%sScore" }, "collectedText": { "$ref": "%sCollected" }, '
            '"timeText": { "$ref": "%sTime" }, "deathsText": { "$ref": "%sDeaths" }, "collectImage": { "$ref": "%sCollectMedal" }, "timeImage": { "$ref": "%sTimeMedal" }, '
            '"deathImage": { "$ref": "%sDeathMedal" }, "collectSprite": { "$ref": "global:collectMedal" }, "timeSprite": { "$ref": "global:timeMedal" }, '
            '"lockedSprite": { "$ref": "global:lockedMedal" }, "noDeathSprite": { "$ref": "global:noDeathMedal" }, "level": { "$ref": "global:level%02d" } } }') % ((i, n) + (i,) * 9 + (n,))
    out += obj("Info%d" % n, ['{ "class": "RectTransform" }', info], indent=24)
    return out


def page(number, heading, title, colour, levels):
    first = "level%dButton" % levels[0]
    c = '{ "r": %s, "g": %s, "b": %s, "a": 1 }' % colour
    children = obj("Heading", [rect(0, 187, 200, 40), '{ "class": "CanvasRenderer" }', text("page%dHeading" % number, "", 24, colour=c),
                               '{ "class": "MonoBehaviour", "fields": { "m_Enabled": true, "m_Script": { "$ref": "script:LocalizedText" }, "path": "%s" } }' % heading], indent=24)
    for row, n in enumerate(levels):
        children += level_row(n, FIRST_ROW - row * ROW_STEP)
    page_script = ('{ "class": "MonoBehaviour", "id": "page%d", "fields": { "m_Enabled": true, "m_Script": { "$ref": "script:CarouselPage" }, "title": "%s", "colour": %s, '
                   '"firstButton": { "$ref": "%s" }, "upLinkButton": { "$ref": "%s" } } }') % (number, title, c, first, first)
    lines = obj("Page%d" % number, ['{ "class": "RectTransform", "fields": { "m_AnchorMin": { "x": 0, "y": 0 }, "m_AnchorMax": { "x": 1, "y": 1 }, "m_SizeDelta": { "x": 0, "y": 0 } } }',
                                    page_script], children)
    # Only the first page shows until the arrows page on.
    if number > 1:
        lines[0] = lines[0].replace('"m_IsActive": true', '"m_IsActive": false')
    return lines


def contents():
    pages = ", ".join('{ "$ref": "page%d" }' % (k + 1) for k in range(len(GROUPS)))
    lines = obj("PageLabel", [rect(0, 160, 120, 26), '{ "class": "CanvasRenderer" }', text("pageLabel", GROUPS[0][1])])
    lines += obj("Carousel", ['{ "class": "RectTransform" }',
                              '{ "class": "MonoBehaviour", "id": "carouselScript", "fields": { "m_Enabled": true, "m_Script": { "$ref": "script:LevelCarousel" }, "label": { "$ref": "pageLabel" }, '
                              '"tintRenderer": { "$ref": "pageTint" }, "pages": [ %s ] } }' % pages], oid="carousel")
    lines += arrow("PreviousPage", -140, 187, "previous", -1)
    lines += arrow("NextPage", 140, 187, "next", 1)
    for k, (heading, title, colour, levels) in enumerate(GROUPS):
        lines += page(k + 1, heading, title, colour, levels)
    lines[-1] = lines[-1].rstrip(",")
    return "\n".join(lines)


def written(current):
    start, end = current.index(BEGIN), current.index(END)
    head = current[: start + len(BEGIN)] + "\n"
    tail_start = current.rindex("\n", 0, end) + 1
    return head + contents() + "\n" + current[tail_start:]


def main():
    with open(MENU, encoding="utf-8") as f:
        current = f.read()
    text_ = written(current)
    if sys.argv[1:] == ["--check"]:
        if text_ != current:
            print("%s: the level select's contents are not what scripts/make-level-select.py writes; run it" % MENU)
            return 1
        return 0
    if sys.argv[1:]:
        print(__doc__)
        return 2
    with open(MENU, "w", encoding="utf-8") as f:
        f.write(text_)
    return 0


if __name__ == "__main__":
    sys.exit(main())
