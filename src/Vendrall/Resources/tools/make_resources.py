#!/usr/bin/env python3
"""Writes the built-in icon sets (Icons/, DarkIcons/), the shipped content (Content/) and the pictures
(Images/).

The drawings are plain line art on a 0..1 grid scaled to each icon's size. Run it from anywhere;
the output lands beside this script's parent folder and is committed, so the build never runs it.
"""
import json
import math
import os
import re
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

# (width, height, names); a trailing "*" marks an icon that only the base set has.
TABLE = [
    (6, 6, "ChevXSdown0 ChevXSdown1 ChevXSleft0 ChevXSleft1 ChevXSright0 ChevXSright1 ChevXSup0 ChevXSup1"),
    (17, 7, "1bCount1 2bCount0 2bCount1 Count0 upbeatCount1"),
    (29, 7, "FaderXfadeIcon"),
    (17, 14, "UndoArrow0 UndoArrow1"),
    (16, 16, "DeleteChord* MoveChordLeft* MoveChordRight* x-icon"),
    (17, 17, "1Star 1StarAct* 2Star 2StarAct* Speaker0 Speaker1 StarDown_Act StarDown StarUp_Act StarUp"),
    (24, 15, "sidebar0 sidebar1"),
    (23, 17, "HamMen0 HamMen1 L_Menu0* L_Menu1* MinMax0 MinMax1 onTop_0 onTop_1 openFX_0 openFx_1"),
    (25, 19, "MetroLoop0 MetroLoop1 MetroLoopOnce0 MetroLoopOnce1*"),
    (23, 23, "FolderA0 FolderA1 FolderA2 FolderB0 FolderB1 FolderB2 FolderL0 FolderL1 FolderL2 History0 History1 "
             "HomeL0 HomeL1 Search0 Search1 Settings0 Settings1"),
    (20, 27, "Tuts_Doc_PDF"),
    (26, 25, "Stift_Cursor"),
    (26, 26, "Crosshair_Cursor"),
    (27, 27, "AudioLoupeOff AudioLoupeOn Chevron_Down_On Chevron_Down Chevron_L_On Chevron_L Chevron_R_On Chevron_R "
             "Chevron_Up_On Chevron_Up EditON EditOff Focus0 Focus1 Focus2 Hamburger_Act Hamburger Help_0 Help_1 "
             "MetroOff MetroOn1 MetroOn2 Minus_Touch* Mixer_0 Mixer_1 OctOff OctOn PinOff PinOn Plus_Touch "
             "RMenu_Act* RMenu* StarOff_Copy StarOff Tuts_Doc0 Tuts_Doc1 Tuts_Vid0 Tuts_Vid1"),
    (30, 27, "PlayOff PlayOn Play_to_stop_Off Play_to_stop_On"),
    (37, 23, "Fader FaderSpk FaderTouch FaderTouchSpk"),
    (24, 37, "FaderVert FaderVertTouch"),
    (37, 29, "ApplyLoop0 ApplyLoop1 ApplyLoop_nA Fx_0 Fx_1 Keys_0 Keys_1 Wave_0 Wave_1"),
    (33, 33, "ChordPrelisten0 ChordPrelisten1"),
    (34, 34, "Point_Cursor Zoom_Cursor"),
    (36, 36, "Cancel Cancel_hov Minus Minus_hov OK OK_hov Plus Plus_hov"),
    (32, 55, "Left Left_hov Right Right_hov"),
    (48, 54, "Contract_loopL0 Contract_loopL1 Contract_loopL_nA Contract_loopR0 Contract_loopR1 Contract_loopR_nA "
             "Expand_loopL0 Expand_loopL1 Expand_loopL_nA Expand_loopR0 Expand_loopR1 Expand_loopR_nA"),
    (90, 84, "Warn0* WarnRed* WarnYel*"),
    (190, 190, "PLUS_190"),
]

# Same drawing in both sets, whatever the theme.
SHARED = {"ChordPrelisten0", "Crosshair_Cursor", "Stift_Cursor", "Tuts_Doc_PDF"}
# Drawn at another size in the dark set.
DARK_SIZE = {"Minus": (27, 27), "Plus": (27, 27)}

PALETTES = {
    "light": {"normal": "#39434D", "active": "#4D88FF", "hover": "#2E5AAF", "off": "#B0B7BD", "fill": "#FFFFFF"},
    "dark": {"normal": "#D9E6FF", "active": "#4377E1", "hover": "#A2C1FF", "off": "#656D80", "fill": "#15181C"},
}


def state_of(name):
    if name.endswith("_nA"):
        return "off"
    if name.endswith("_hov"):
        return "hover"
    if re.search(r"(_Act|Act|_On|On|ON|On1|On2|1|2|_1)$", name) and not name.endswith("Off"):
        return "active"
    return "normal"


class Pen:
    """Collects SVG elements on a unit grid mapped into a w x h box with a margin."""

    def __init__(self, w, h, colour, fill):
        self.w, self.h, self.colour, self.fill = w, h, colour, fill
        self.items = []
        m = max(0.5, min(w, h) * 0.08)
        self.x0, self.y0, self.sx, self.sy = m, m, w - 2 * m, h - 2 * m
        self.width = max(1.0, min(w, h) / 14.0)

    def p(self, x, y):
        return "%.2f %.2f" % (self.x0 + x * self.sx, self.y0 + y * self.sy)

    def line(self, *pts, close=False, width=None, colour=None):
        d = "M " + " L ".join(self.p(x, y) for x, y in pts) + (" Z" if close else "")
        self.items.append('<path d="%s" fill="none" stroke="%s" stroke-width="%.2f" stroke-linecap="round" '
                          'stroke-linejoin="round"/>' % (d, colour or self.colour, width or self.width))

    def shape(self, *pts, colour=None):
        d = "M " + " L ".join(self.p(x, y) for x, y in pts) + " Z"
        self.items.append('<path d="%s" fill="%s"/>' % (d, colour or self.colour))

    def circle(self, cx, cy, r, filled=False, colour=None):
        c = colour or self.colour
        rr = r * min(self.sx, self.sy)
        x, y = self.p(cx, cy).split()
        if filled:
            self.items.append('<circle cx="%s" cy="%s" r="%.2f" fill="%s"/>' % (x, y, rr, c))
        else:
            self.items.append('<circle cx="%s" cy="%s" r="%.2f" fill="none" stroke="%s" stroke-width="%.2f"/>'
                              % (x, y, rr, c, self.width))

    def rect(self, x, y, w, h, filled=False, colour=None):
        self.line((x, y), (x + w, y), (x + w, y + h), (x, y + h), close=True, colour=colour) if not filled else \
            self.shape((x, y), (x + w, y), (x + w, y + h), (x, y + h), colour=colour)


def star(pen, cx, cy, r, filled):
    pts = []
    for i in range(10):
        a = -math.pi / 2 + i * math.pi / 5
        rr = r if i % 2 == 0 else r * 0.45
        pts.append((cx + rr * math.cos(a), cy + rr * math.sin(a)))
    if filled:
        pen.shape(*pts)
    else:
        pen.line(*pts, close=True)


def chevron(pen, direction, size=0.5):
    c, s = 0.5, size / 2
    if direction in ("down", "Down"):
        pen.line((c - s, c - s / 2), (c, c + s / 2), (c + s, c - s / 2))
    elif direction in ("up", "Up"):
        pen.line((c - s, c + s / 2), (c, c - s / 2), (c + s, c + s / 2))
    elif direction in ("left", "L", "Left"):
        pen.line((c + s / 2, c - s), (c - s / 2, c), (c + s / 2, c + s))
    else:
        pen.line((c - s / 2, c - s), (c + s / 2, c), (c - s / 2, c + s))


def loop_arrow(pen, x0=0.1, x1=0.9, y0=0.2, y1=0.8):
    pen.line((x0, y1), (x0, y0), (x1, y0))
    pen.line((x1 - 0.12, y0 - 0.12), (x1, y0), (x1 - 0.12, y0 + 0.12))
    pen.line((x1, y0 + 0.2), (x1, y1), (x0 + 0.2, y1))


def draw(name, pen, state):
    base = re.sub(r"(_nA|_hov|_Act|_On|On\d?|ON|Off|_Off|_?\d)$", "", name)
    filled = state == "active"
    if name.startswith("ChevXS"):
        chevron(pen, re.match(r"ChevXS(down|left|right|up)", name).group(1), 0.9)
    elif name.startswith("Chevron_"):
        chevron(pen, name.split("_")[1])
    elif name in ("Left", "Left_hov", "Right", "Right_hov"):
        chevron(pen, "Left" if name.startswith("Left") else "Right", 0.7)
    elif "Count" in name:
        lit = {"1bCount1": 1, "2bCount0": 0, "2bCount1": 2, "Count0": 0, "upbeatCount1": 1}[name]
        for i in range(4):
            pen.circle(0.12 + i * 0.25, 0.5, 0.4, filled=i < lit or (i == 3 and "upbeat" in name))
    elif name == "FaderXfadeIcon":
        pen.line((0.0, 0.5), (1.0, 0.5))
        pen.rect(0.42, 0.0, 0.16, 1.0, filled=True)
    elif name.startswith("UndoArrow"):
        pen.line((0.9, 0.9), (0.9, 0.45), (0.15, 0.45))
        pen.line((0.4, 0.1), (0.1, 0.45), (0.4, 0.8))
    elif name == "DeleteChord":
        pen.rect(0.1, 0.1, 0.8, 0.8)
        pen.line((0.3, 0.3), (0.7, 0.7))
        pen.line((0.7, 0.3), (0.3, 0.7))
    elif name.startswith("MoveChord"):
        left = name.endswith("Left")
        pen.line((0.9, 0.5), (0.1, 0.5)) if left else pen.line((0.1, 0.5), (0.9, 0.5))
        pen.line((0.4, 0.2), (0.1, 0.5), (0.4, 0.8)) if left else pen.line((0.6, 0.2), (0.9, 0.5), (0.6, 0.8))
    elif name == "x-icon":
        pen.line((0.15, 0.15), (0.85, 0.85))
        pen.line((0.85, 0.15), (0.15, 0.85))
    elif "Star" in name:
        count = 2 if name.startswith("2") else 1
        if count == 2:
            star(pen, 0.3, 0.55, 0.32, filled)
            star(pen, 0.7, 0.45, 0.32, filled)
        else:
            star(pen, 0.5, 0.55, 0.45, filled)
        if name.startswith("StarUp"):
            pen.line((0.75, 0.25), (0.9, 0.05), (1.0, 0.25))
        if name.startswith("StarDown"):
            pen.line((0.75, 0.8), (0.9, 1.0), (1.0, 0.8))
        if name == "StarOff_Copy":
            pen.line((0.05, 0.95), (0.95, 0.95))
    elif name.startswith("Speaker"):
        pen.line((0.1, 0.35), (0.3, 0.35), (0.55, 0.1), (0.55, 0.9), (0.3, 0.65), (0.1, 0.65), close=True)
        if state == "active":
            pen.line((0.7, 0.3), (0.8, 0.5), (0.7, 0.7))
            pen.line((0.85, 0.15), (1.0, 0.5), (0.85, 0.85))
        else:
            pen.line((0.7, 0.35), (0.95, 0.65))
            pen.line((0.95, 0.35), (0.7, 0.65))
    elif name.startswith("sidebar"):
        pen.rect(0.0, 0.0, 1.0, 1.0)
        pen.rect(0.65, 0.0, 0.35, 1.0, filled=filled)
    elif name.startswith(("HamMen", "Hamburger", "L_Menu")):
        for y in (0.15, 0.5, 0.85):
            pen.line((0.05, y), (0.95 if not name.startswith("L_") else 0.7, y))
    elif name.startswith("MinMax"):
        pen.rect(0.05, 0.25, 0.6, 0.7)
        pen.line((0.35, 0.25), (0.35, 0.05), (0.95, 0.05), (0.95, 0.65), (0.65, 0.65))
    elif name.startswith("onTop"):
        pen.rect(0.05, 0.35, 0.9, 0.6)
        pen.line((0.5, 0.75), (0.5, 0.0))
        pen.line((0.3, 0.2), (0.5, 0.0), (0.7, 0.2))
    elif name.lower().startswith("openfx"):
        pen.rect(0.05, 0.05, 0.9, 0.9)
        pen.line((0.25, 0.75), (0.25, 0.25), (0.45, 0.25))
        pen.line((0.25, 0.5), (0.4, 0.5))
        pen.line((0.55, 0.25), (0.8, 0.75))
        pen.line((0.8, 0.25), (0.55, 0.75))
    elif name.startswith("MetroLoop"):
        loop_arrow(pen)
        if "Once" in name:
            pen.line((0.5, 0.4), (0.5, 0.65))
    elif name.startswith("Folder"):
        pen.line((0.05, 0.2), (0.4, 0.2), (0.5, 0.32), (0.95, 0.32), (0.95, 0.9), (0.05, 0.9), close=True)
        letter = name[6]
        if letter == "A":
            pen.line((0.35, 0.8), (0.5, 0.45), (0.65, 0.8))
        elif letter == "B":
            pen.line((0.4, 0.45), (0.4, 0.8), (0.6, 0.8), (0.6, 0.62), (0.4, 0.62))
        else:
            pen.line((0.4, 0.45), (0.4, 0.8), (0.62, 0.8))
        if name.endswith("2"):
            pen.circle(0.85, 0.2, 0.12, filled=True)
    elif name.startswith("History"):
        pen.circle(0.5, 0.5, 0.45)
        pen.line((0.5, 0.2), (0.5, 0.5), (0.72, 0.62))
    elif name.startswith("HomeL"):
        pen.line((0.05, 0.5), (0.5, 0.08), (0.95, 0.5))
        pen.line((0.18, 0.4), (0.18, 0.92), (0.82, 0.92), (0.82, 0.4))
    elif name.startswith("Search") or name.startswith("AudioLoupe") or name == "Zoom_Cursor":
        pen.circle(0.4, 0.4, 0.32)
        pen.line((0.63, 0.63), (0.95, 0.95), width=pen.width * 1.5)
        if name.startswith("AudioLoupe"):
            pen.line((0.2, 0.4), (0.3, 0.25), (0.4, 0.55), (0.5, 0.3), (0.6, 0.4))
        if name == "Zoom_Cursor":
            pen.line((0.25, 0.4), (0.55, 0.4))
            pen.line((0.4, 0.25), (0.4, 0.55))
    elif name.startswith("Settings"):
        pen.circle(0.5, 0.5, 0.2)
        for i in range(8):
            a = i * math.pi / 4
            pen.line((0.5 + 0.3 * math.cos(a), 0.5 + 0.3 * math.sin(a)),
                     (0.5 + 0.45 * math.cos(a), 0.5 + 0.45 * math.sin(a)))
    elif name.startswith("Tuts_Doc"):
        pen.line((0.1, 0.0), (0.65, 0.0), (0.9, 0.25), (0.9, 1.0), (0.1, 1.0), close=True)
        for y in (0.4, 0.55, 0.7):
            pen.line((0.25, y), (0.75, y))
        if name == "Tuts_Doc_PDF":
            pen.rect(0.2, 0.78, 0.6, 0.15, filled=True, colour="#E0393E")
    elif name.startswith("Tuts_Vid"):
        pen.rect(0.05, 0.15, 0.9, 0.7)
        pen.shape((0.4, 0.32), (0.68, 0.5), (0.4, 0.68))
    elif name == "Stift_Cursor":
        # The cursor's hot spot is at 80 % of the width and 20 % of the height: the tip points there.
        pen.line((0.9, 0.1), (0.85, 0.3), (0.25, 0.9), (0.1, 0.75), (0.7, 0.15), close=True)
        pen.line((0.38, 0.77), (0.23, 0.62))
    elif name.startswith("Edit"):
        pen.line((0.1, 0.9), (0.15, 0.7), (0.75, 0.1), (0.9, 0.25), (0.3, 0.85), close=True)
        pen.line((0.62, 0.23), (0.77, 0.38))
    elif name == "Crosshair_Cursor":
        pen.line((0.5, 0.0), (0.5, 0.38))
        pen.line((0.5, 0.62), (0.5, 1.0))
        pen.line((0.0, 0.5), (0.38, 0.5))
        pen.line((0.62, 0.5), (1.0, 0.5))
    elif name == "Point_Cursor":
        hand = [(0.5, 0.05), (0.62, 0.05), (0.62, 0.45), (0.85, 0.5), (0.85, 0.95), (0.35, 0.95), (0.2, 0.6),
                (0.3, 0.55), (0.5, 0.7)]
        pen.shape(*hand, colour=pen.fill)
        pen.line(*hand, close=True)
    elif name.startswith("Focus"):
        pen.circle(0.5, 0.5, 0.45)
        pen.circle(0.5, 0.5, 0.25, filled=name.endswith("2"))
        pen.circle(0.5, 0.5, 0.06, filled=True)
    elif name.startswith("Help"):
        pen.circle(0.5, 0.5, 0.45)
        pen.line((0.35, 0.38), (0.4, 0.25), (0.5, 0.2), (0.62, 0.26), (0.64, 0.38), (0.5, 0.5), (0.5, 0.62))
        pen.circle(0.5, 0.77, 0.04, filled=True)
    elif name.startswith("Metro") and not name.startswith("MetroLoop"):
        pen.line((0.35, 0.1), (0.65, 0.1), (0.85, 0.9), (0.15, 0.9), close=True)
        pen.line((0.5, 0.75), (0.75, 0.25) if name.endswith("2") else (0.3, 0.25))
    elif name.startswith(("Minus", "Plus", "PLUS")):
        pen.circle(0.5, 0.5, 0.45)
        pen.line((0.28, 0.5), (0.72, 0.5))
        if not name.startswith("Minus"):
            pen.line((0.5, 0.28), (0.5, 0.72))
    elif name.startswith("Mixer"):
        for i, k in enumerate((0.3, 0.7, 0.45)):
            x = 0.2 + i * 0.3
            pen.line((x, 0.05), (x, 0.95))
            pen.rect(x - 0.08, k - 0.06, 0.16, 0.12, filled=True)
    elif name.startswith("Oct"):
        pen.line((0.5, 0.9), (0.5, 0.15))
        pen.line((0.25, 0.4), (0.5, 0.15), (0.75, 0.4))
        pen.line((0.2, 0.05), (0.8, 0.05))
    elif name.startswith("Pin"):
        pen.line((0.35, 0.1), (0.65, 0.1), (0.6, 0.45), (0.8, 0.6), (0.2, 0.6), (0.4, 0.45), close=True)
        pen.line((0.5, 0.6), (0.5, 0.95))
    elif name.startswith("RMenu"):
        for y in (0.2, 0.5, 0.8):
            pen.circle(0.5, y, 0.07, filled=True)
    elif name.startswith("Play_to_stop"):
        pen.shape((0.1, 0.15), (0.5, 0.5), (0.1, 0.85))
        pen.rect(0.6, 0.2, 0.3, 0.6, filled=filled)
    elif name.startswith("Play"):
        (pen.shape if filled else lambda *p: pen.line(*p, close=True))((0.25, 0.1), (0.85, 0.5), (0.25, 0.9))
    elif name.startswith("Fader"):
        vertical = "Vert" in name
        if vertical:
            pen.line((0.5, 0.05), (0.5, 0.95))
            pen.rect(0.2, 0.4, 0.6, 0.15, filled=True)
        else:
            pen.line((0.05, 0.5), (0.95 if "Spk" not in name else 0.65, 0.5))
            pen.rect(0.3, 0.2, 0.1, 0.6, filled=True)
            if "Spk" in name:
                pen.line((0.75, 0.4), (0.82, 0.4), (0.92, 0.2), (0.92, 0.8), (0.82, 0.6), (0.75, 0.6), close=True)
        if "Touch" in name:
            pen.circle(0.5 if vertical else 0.35, 0.47 if vertical else 0.5, 0.2)
    elif name.startswith("ApplyLoop"):
        loop_arrow(pen, 0.1, 0.7)
        pen.line((0.6, 0.55), (0.75, 0.75), (0.98, 0.35))
    elif name.startswith("Fx_"):
        pen.line((0.3, 0.9), (0.35, 0.2), (0.5, 0.1))
        pen.line((0.2, 0.45), (0.5, 0.45))
        pen.line((0.55, 0.45), (0.85, 0.9))
        pen.line((0.85, 0.45), (0.55, 0.9))
    elif name.startswith("Keys_"):
        pen.rect(0.05, 0.05, 0.9, 0.9)
        for x in (0.275, 0.5, 0.725):
            pen.line((x, 0.05), (x, 0.95))
        for x in (0.2, 0.43, 0.65):
            pen.rect(x, 0.05, 0.12, 0.5, filled=True)
    elif name.startswith("Wave_"):
        pts = [(i / 20.0, 0.5 + 0.4 * math.sin(i * 1.3) * math.exp(-((i - 10) / 7.0) ** 2)) for i in range(21)]
        pen.line(*pts)
    elif name.startswith("ChordPrelisten"):
        pen.line((0.1, 0.35), (0.25, 0.35), (0.45, 0.15), (0.45, 0.85), (0.25, 0.65), (0.1, 0.65), close=True)
        pen.line((0.7, 0.75), (0.7, 0.2), (0.9, 0.3))
        pen.circle(0.63, 0.75, 0.08, filled=True)
    elif name.startswith("Cancel"):
        pen.circle(0.5, 0.5, 0.45)
        pen.line((0.32, 0.32), (0.68, 0.68))
        pen.line((0.68, 0.32), (0.32, 0.68))
    elif name.startswith("OK"):
        pen.circle(0.5, 0.5, 0.45)
        pen.line((0.28, 0.52), (0.44, 0.68), (0.72, 0.35))
    elif name.startswith(("Contract_loop", "Expand_loop")):
        right = "loopR" in name
        bx = 0.85 if right else 0.15
        pen.line((bx - 0.1 if right else bx + 0.1, 0.1), (bx, 0.1), (bx, 0.9), (bx - 0.1 if right else bx + 0.1, 0.9))
        outward = name.startswith("Expand") == right
        a, b = (0.2, 0.7) if outward else (0.7, 0.2)
        pen.line((a, 0.5), (b, 0.5))
        d = 0.15 if b > a else -0.15
        pen.line((b - d, 0.35), (b, 0.5), (b - d, 0.65))
    elif name.startswith("Warn"):
        # The message overlay's warning and error triangles: bright fills, a dark mark and a soft shadow.
        colour = {"Warn0": pen.colour, "WarnRed": "#FF7396", "WarnYel": "#FFFF60"}[name]
        mark = "#FFFFFF" if name == "Warn0" else "#33333A"
        triangle = ((0.5, 0.02), (0.98, 0.95), (0.02, 0.95))
        if name != "Warn0":
            d = "M " + " L ".join(pen.p(x, y) for x, y in triangle) + " Z"
            pen.items.append('<g transform="translate(0 2)" fill="#000000" stroke="#000000" stroke-linejoin="round">')
            for opacity, width in ((0.10, 3.0), (0.12, 1.5)):
                pen.items.append('  <path d="%s" fill-opacity="%.2f" stroke-opacity="%.2f" stroke-width="%.2f"/>'
                                 % (d, opacity, opacity, width))
            pen.items.append('</g>')
        pen.shape(*triangle, colour=colour)
        pen.line((0.5, 0.35), (0.5, 0.65), colour=mark, width=pen.width * 1.5)
        pen.circle(0.5, 0.8, 0.04, filled=True, colour=mark)
    else:
        raise SystemExit("no drawing for " + name)


def svg(name, w, h, palette_name):
    palette = PALETTES[palette_name]
    state = state_of(name)
    pen = Pen(w, h, palette[state], palette["fill"])
    draw(name, pen, state)
    unit = "pt" if name.startswith("ChordPrelisten") else ""
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<svg xmlns="http://www.w3.org/2000/svg" width="%d%s" height="%d%s" viewBox="0 0 %d %d">\n  %s\n</svg>\n'
            % (w, unit, h, unit, w, h, "\n  ".join(pen.items)))


def write(path, text, newline="\n"):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8", newline=newline) as f:
        f.write(text)


def write_icons():
    for w, h, names in TABLE:
        for entry in names.split():
            base_only = entry.endswith("*")
            name = entry.rstrip("*")
            write(os.path.join(ROOT, "Icons", name + ".svg"), svg(name, w, h, "light"))
            if not base_only:
                dw, dh = DARK_SIZE.get(name, (w, h))
                write(os.path.join(ROOT, "DarkIcons", name + ".svg"),
                      svg(name, dw, dh, "light" if name in SHARED else "dark"))


TUTORIALS = [
    ("Getting started", [("Getting Started", "1:02"), ("User Interface", "0:54"), ("Navigation basics", "0:47"),
                         ("Navigation advanced", "0:54"), ("Tempo And Pitch Adjustments", "1:17"),
                         ("[v1.1] Input and Plug-Ins", "1:17"), ("Quick Reference Guide PDF", None)]),
    ("Advanced Techniques", [("Bookmarks", "1:06"), ("Focus", "0:51"), ("Piano Roll", "0:41"),
                             ("Piano Roll Editing", "1:32"), ("[v1.1] Using temporary loops", "1:32"),
                             ("How Do I Practice", "2:29")]),
    ("More stuff", [("Correcting Key and Beats", "1:31"), ("Section Editing", "0:37"), ("Chord Editing", "1:18"),
                    ("[v1.1] Chord Editing 2", "1:18"), ("Export and Settings", "1:18"), ("How-to Playlist", "-")]),
]

SITE = "https://vendrall.invalid"


def tutorial_list(with_reference):
    sections = []
    for title, items in TUTORIALS:
        entries = []
        for item_title, length in items:
            if length is None:
                if with_reference:
                    entries.append({"title": item_title, "url": "<<quick-reference>>", "type": "PDF"})
                continue
            slug = re.sub(r"[^a-z0-9]+", "-", item_title.lower()).strip("-")
            entries.append({"title": item_title, "url": SITE + "/tutorials/" + slug, "type": "Video",
                            "length": length})
        sections.append({"title": title, "items": entries})
    return sections


def write_content():
    def dump(value):
        return json.dumps(value, indent=2, ensure_ascii=False) + "\n"

    content = os.path.join(ROOT, "Content")
    write(os.path.join(content, "VendrallFullTutorialVideos.json"), dump(tutorial_list(True)), "\r\n")
    write(os.path.join(content, "VendrallTutorialVideos.json"), dump(tutorial_list(False)), "\r\n")
    write(os.path.join(content, "VendrallLatestVersion.json"), dump({"version": "1.3.2", "url": SITE + "/"}), "\r\n")


class Canvas:
    """A small anti-aliased rasteriser for flat pictures: every pixel is sampled 4 x 4 times."""

    SAMPLES = 4

    def __init__(self, w, h, background):
        self.w, self.h = w, h
        self.pixels = [list(background) for _ in range(w * h)]

    def fill(self, inside, box, colour):
        """Blends the colour over every pixel of the box by the share of its samples that are inside."""
        n = self.SAMPLES
        x0, y0, x1, y1 = (max(0, int(box[0])), max(0, int(box[1])), min(self.w, int(math.ceil(box[2]))),
                          min(self.h, int(math.ceil(box[3]))))
        offsets = [(i + 0.5) / n for i in range(n)]
        for y in range(y0, y1):
            for x in range(x0, x1):
                hits = sum(1 for dy in offsets for dx in offsets if inside(x + dx, y + dy))
                if hits:
                    a = hits / (n * n) * colour[3] / 255.0
                    p = self.pixels[y * self.w + x]
                    for c in range(3):
                        p[c] = p[c] * (1 - a) + colour[c] * a

    def rounded_rect(self, x, y, w, h, r, colour):
        def inside(px, py):
            cx = min(max(px, x + r), x + w - r)
            cy = min(max(py, y + r), y + h - r)
            return x <= px <= x + w and y <= py <= y + h and (px - cx) ** 2 + (py - cy) ** 2 <= r * r
        self.fill(inside, (x, y, x + w, y + h), colour)

    def circle(self, cx, cy, r, colour):
        self.fill(lambda px, py: (px - cx) ** 2 + (py - cy) ** 2 <= r * r, (cx - r, cy - r, cx + r, cy + r), colour)

    def segment(self, ax, ay, bx, by, width, colour):
        """A stroke with round ends."""
        r = width / 2.0
        dx, dy = bx - ax, by - ay
        length2 = dx * dx + dy * dy or 1e-9

        def inside(px, py):
            t = min(1.0, max(0.0, ((px - ax) * dx + (py - ay) * dy) / length2))
            qx, qy = ax + t * dx - px, ay + t * dy - py
            return qx * qx + qy * qy <= r * r
        self.fill(inside, (min(ax, bx) - r, min(ay, by) - r, max(ax, bx) + r, max(ay, by) + r), colour)

    def text(self, s, x, y, height, colour, width=None):
        """Capitals and digits as strokes on a 0.6 x 1 grid; x, y is the top left corner."""
        width = width or max(1.5, height / 7.0)
        advance = height * 0.75
        for ch in s:
            for stroke in GLYPHS.get(ch, []):
                pts = [(x + gx * height, y + gy * height) for gx, gy in stroke]
                for (ax, ay), (bx, by) in zip(pts, pts[1:]):
                    self.segment(ax, ay, bx, by, width, colour)
            x += advance

    @staticmethod
    def text_width(s, height):
        return len(s) * height * 0.75 - height * 0.15

    def png(self):
        rows = b"".join(b"\x00" + bytes(int(round(min(255, max(0, v)))) for p in self.pixels[y * self.w:(y + 1) * self.w]
                                           for v in p[:3]) for y in range(self.h))

        def chunk(kind, data):
            return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", self.w, self.h, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def arc(cx, cy, rx, ry, start, end, steps=10):
    return [(cx + rx * math.cos(math.radians(a)), cy + ry * math.sin(math.radians(a)))
            for a in [start + (end - start) * i / steps for i in range(steps + 1)]]


GLYPHS = {
    "C": [arc(0.3, 0.5, 0.3, 0.5, -50, -310, 14)],
    "D": [[(0.0, 0.0), (0.0, 1.0)], [(0.0, 0.0)] + arc(0.2, 0.5, 0.4, 0.5, -90, 90, 12) + [(0.0, 1.0)]],
    "E": [[(0.6, 0.0), (0.0, 0.0), (0.0, 1.0), (0.6, 1.0)], [(0.0, 0.5), (0.45, 0.5)]],
    "F": [[(0.6, 0.0), (0.0, 0.0), (0.0, 1.0)], [(0.0, 0.5), (0.45, 0.5)]],
    "G": [arc(0.3, 0.5, 0.3, 0.5, -50, -360, 14) + [(0.6, 0.55), (0.35, 0.55)]],
    "H": [[(0.0, 0.0), (0.0, 1.0)], [(0.6, 0.0), (0.6, 1.0)], [(0.0, 0.5), (0.6, 0.5)]],
    "I": [[(0.3, 0.0), (0.3, 1.0)], [(0.1, 0.0), (0.5, 0.0)], [(0.1, 1.0), (0.5, 1.0)]],
    "K": [[(0.0, 0.0), (0.0, 1.0)], [(0.6, 0.0), (0.0, 0.6)], [(0.2, 0.45), (0.6, 1.0)]],
    "L": [[(0.0, 0.0), (0.0, 1.0), (0.6, 1.0)]],
    "M": [[(0.0, 1.0), (0.0, 0.0), (0.3, 0.6), (0.6, 0.0), (0.6, 1.0)]],
    "N": [[(0.0, 1.0), (0.0, 0.0), (0.6, 1.0), (0.6, 0.0)]],
    "O": [arc(0.3, 0.5, 0.3, 0.5, 0, 360, 20)],
    "P": [[(0.0, 1.0), (0.0, 0.0), (0.35, 0.0)] + arc(0.35, 0.27, 0.25, 0.27, -90, 90, 8) + [(0.0, 0.54)]],
    "R": [[(0.0, 1.0), (0.0, 0.0), (0.35, 0.0)] + arc(0.35, 0.27, 0.25, 0.27, -90, 90, 8) + [(0.0, 0.54)],
          [(0.3, 0.54), (0.6, 1.0)]],
    "S": [arc(0.3, 0.25, 0.28, 0.25, -20, -270, 10) + arc(0.3, 0.75, 0.28, 0.25, -90, 160, 10)],
    "T": [[(0.0, 0.0), (0.6, 0.0)], [(0.3, 0.0), (0.3, 1.0)]],
    "U": [[(0.0, 0.0)] + arc(0.3, 0.7, 0.3, 0.3, 180, 0, 10) + [(0.6, 0.0)]],
    "X": [[(0.0, 0.0), (0.6, 1.0)], [(0.6, 0.0), (0.0, 1.0)]],
    "1": [[(0.12, 0.2), (0.35, 0.0), (0.35, 1.0)]],
    "2": [arc(0.3, 0.28, 0.28, 0.28, 200, 380, 10) + [(0.0, 1.0), (0.6, 1.0)]],
}


def live_input_picture():
    """The mixer panel with its rows, the mixer's toggle button and the two numbered marks that point at
    the toggle (1) and at the live input's INPUT button (2): the picture of the live-input information."""
    orange, white, text = (255, 98, 1, 255), (255, 255, 255, 255), (214, 220, 226, 255)
    panel, row, track, knob = (43, 49, 56, 255), (52, 59, 67, 255), (88, 96, 105, 255), (176, 183, 189, 255)
    c = Canvas(582, 255, (33, 37, 42))
    # The mixer toggle button at the left, with a small fader icon.
    c.rounded_rect(20, 104, 48, 48, 6, panel)
    for i, level in enumerate((0.35, 0.65, 0.45)):
        x = 33 + i * 11
        c.segment(x, 114, x, 142, 2.0, track)
        c.circle(x, 142 - level * 28, 3.2, knob)
    # The panel with its five rows: song, input (with its INPUT and effect buttons), notes, chords, click.
    c.rounded_rect(120, 14, 446, 227, 8, panel)
    names = ("SONG", "INPUT", "NOTES", "CHORDS", "CLICK")
    levels = (0.8, 0.55, 0.6, 0.4, 0.7)
    for i, name in enumerate(names):
        top = 24 + i * 43
        c.rounded_rect(130, top, 426, 35, 4, row)
        if name == "INPUT":
            c.rounded_rect(138, top + 5, 78, 25, 4, track)
            c.text(name, 138 + (78 - Canvas.text_width(name, 11)) / 2, top + 12, 11, white, 1.7)
            c.rounded_rect(224, top + 5, 36, 25, 4, row)
            c.text("FX", 224 + (36 - Canvas.text_width("FX", 11)) / 2, top + 12, 11, text, 1.7)
        else:
            c.text(name, 146, top + 12, 11, text, 1.7)
        c.segment(280, top + 17.5, 540, top + 17.5, 4.0, track)
        c.segment(280, top + 17.5, 280 + levels[i] * 260, top + 17.5, 4.0, knob)
        c.circle(280 + levels[i] * 260, top + 17.5, 7.0, white)
    # The numbered marks.
    for digit, (cx, cy), target in (("1", (44, 70), (44, 104)), ("2", (98, 48), (140, 80))):
        c.segment(cx, cy, target[0], target[1], 3.0, orange)
        c.circle(cx, cy, 15, orange)
        c.text(digit, cx - Canvas.text_width(digit, 16) / 2, cy - 8, 16, white, 2.6)
    return c.png()


def write_images():
    path = os.path.join(ROOT, "Images", "LiveInputInfo.png")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(live_input_picture())


if __name__ == "__main__":
    write_icons()
    write_content()
    write_images()
