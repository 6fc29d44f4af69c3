"""Designs in millimetres and in inches, of both topologies, as a user reads
their results, plot, drawing and CAD file: the plot's title gives the
dimensions in the --units; every text of the plot and of the drawing lies
inside its SVG's viewBox (a text's box taken as 0.6 em a character wide,
0.8 em above and 0.2 em below its baseline, turned with its rotation); and
the lengths typed (B, T, the end walls, the open gap, the disc, and the
default gap B / 2 and disc T) are repeated exactly as typed, in the JSON to
the last digit, in the text results, the drawing and the DXF file's
dimensions to their decimals, and in the DXF file's rod circles.

usage: units_files_test.py ZOBRAN FOLDER
"""
import json
import math
import re
import subprocess
import sys
import xml.etree.ElementTree as ET

import ezdxf

SVG = "{http://www.w3.org/2000/svg}"
# units, topology, B, T, the housing's lengths typed: end wall, open gap,
# disc, and further options. Most of the lengths end in a 5 where a
# conversion through the inches would round the other way.
DESIGNS = [
    ("mm", "interdigital", "25", "8", None, None, None, ["-n", "5"]),
    ("mm", "interdigital", "20.005", "6.355", "12.345", "10.005", None, ["-n", "3"]),
    ("mm", "combline", "25", "8", None, None, None, ["-n", "5"]),
    ("mm", "combline", "25.125", "8.005", None, "6.345", "12.505", ["-n", "4", "--theta=30"]),
    ("in", "interdigital", "1", ".25", None, None, None, ["-n", "5"]),
    ("in", "interdigital", "1.00005", ".25005", ".5", None, None, ["-n", "1"]),
    ("in", "combline", ".99995", ".31495", None, ".30005", None, ["-n", "7", "--theta=60"]),
    ("in", "combline", "1", ".25", ".75", None, ".375", ["-n", "29"]),
]


def shortest(text):
    """The number as the program writes it back: 25 for 25.0, 0.25 for .25."""
    value = repr(float(text))
    return value[:-2] if value.endswith(".0") else value


def fixed(value, units, text_results, is_gap=False):
    """A length as the text results (4 or 2 decimals) or the drawings (3 or
    2) show it, 3 for a gap under 1 mm."""
    if units == "in":
        return f"{value:.{4 if text_results else 3}f}"
    return f"{value:.{3 if is_gap and value < 1 else 2}f}"


def text_box(text, root_size):
    size = float(text.get("font-size", root_size))
    x = float(text.get("x"))
    y = float(text.get("y"))
    width = 0.6 * size * len(text.text or "")
    left = x - {"start": 0, "middle": width / 2, "end": width}[text.get("text-anchor", "start")]
    corners = [(left, y - 0.8 * size), (left + width, y - 0.8 * size),
               (left, y + 0.2 * size), (left + width, y + 0.2 * size)]
    rotation = re.fullmatch(r"rotate\(([-\d.]+) ([-\d.]+) ([-\d.]+)\)", text.get("transform", ""))
    if rotation:
        angle, cx, cy = (float(v) for v in rotation.groups())
        c, s = math.cos(math.radians(angle)), math.sin(math.radians(angle))
        corners = [(cx + (px - cx) * c - (py - cy) * s, cy + (px - cx) * s + (py - cy) * c)
                   for px, py in corners]
    elif text.get("transform"):
        raise AssertionError(f"a transform this test does not read: {text.get('transform')}")
    return corners


def texts_outside(path):
    root = ET.parse(path).getroot()
    x0, y0, width, height = (float(v) for v in root.get("viewBox").split())
    root_size = root.get("font-size", "16")
    outside = []
    count = 0
    for text in root.iter(SVG + "text"):
        count += 1
        for px, py in text_box(text, root_size):
            if not (x0 <= px <= x0 + width and y0 <= py <= y0 + height):
                outside.append(f"{text.text!r} reaches ({px:.1f}, {py:.1f})")
                break
    return outside, count, root


def text_row(text, name):
    for line in text.splitlines():
        if line.startswith("  " + name):
            return line[36:].strip()
    raise AssertionError(f"no row {name!r}")


def check(program, folder, design, failures):
    units, topology, ground, diameter, end_wall, open_gap, disc, more = design
    name = f"{units}-{topology}-{ground}-{diameter}"
    stem = f"{folder}/{units}-{topology}-{ground}"
    arguments = [program, "-r", ".1", "-l", "140", "-u", "150", "-g", ground, "-d", diameter,
                 f"--units={units}", f"--topology={topology}", "--response", "--as-built", *more]
    for option, value in (("--end-wall", end_wall), ("--open-gap", open_gap), ("--disc", disc)):
        if value is not None:
            arguments.append(f"{option}={value}")
    fail = lambda what: failures.append(f"{name}: {what}")  # noqa: E731

    text = subprocess.run(arguments, capture_output=True, text=True, check=True).stdout
    run = subprocess.run([*arguments, "--format=json", f"--plot={stem}.svg",
                          f"--drawing={stem}-drawing.svg", f"--dxf={stem}.dxf"],
                         capture_output=True, text=True, check=True)
    results = json.loads(run.stdout)

    b, t = float(ground), float(diameter)
    gap = float(open_gap) if open_gap is not None else b / 2
    typed = {"inside_height": b, "open_gap": gap}
    if end_wall is not None:
        typed["end_wall"] = float(end_wall)

    # The JSON: the inputs and the housing's lengths as typed.
    inputs = results["inputs"]
    for key, value in (("ground_spacing", b), ("rod_diameter", t)):
        if inputs[f"{key}_{units}"] != value:
            fail(f"inputs {key}_{units} {inputs[f'{key}_{units}']!r}, not {value!r}")
    housing = results["housing"]
    for key, value in typed.items():
        if housing[f"{key}_{units}"] != value:
            fail(f"housing {key}_{units} {housing[f'{key}_{units}']!r}, not {value!r}")
    if end_wall is not None and housing["rods"][0][f"x_{units}"] != float(end_wall):
        fail(f"rod 1 at {housing['rods'][0][f'x_{units}']!r}, not {end_wall}")

    # The text results, to their decimals.
    unit_text = " Ins." if units == "in" else " mm"
    rows = {"Inside height": fixed(b, units, True), "Open-end gap": fixed(gap, units, True, True)}
    if end_wall is not None:
        rows["End walls from the end rods"] = fixed(float(end_wall), units, True)
    for row, value in rows.items():
        if text_row(text, row) != value + unit_text:
            fail(f"text {row!r} {text_row(text, row)!r}, not {value + unit_text!r}")
    if topology == "combline":
        disc_value = float(disc) if disc is not None else t
        wanted = f"for a disc of {fixed(disc_value, units, True)}{unit_text}:"
        if wanted not in text:
            fail(f"no {wanted!r} in the text")

    # The plot: the dimensions in the units, every text inside the image.
    outside, count, plot = texts_outside(f"{stem}.svg")
    failures.extend(f"{name}: plot: {o}" for o in outside)
    title = next(iter(plot.iter(SVG + "text"))).text
    wanted = f"B = {shortest(ground)} {units}, T = {shortest(diameter)} {units}"
    titles = " ".join(e.text for e in plot.iter(SVG + "text") if e.get("font-weight") == "bold")
    if wanted not in titles:
        fail(f"plot title {title!r} has no {wanted!r}")

    # The drawing: every text on the sheet, the typed lengths as typed.
    outside, count, drawing = texts_outside(f"{stem}-drawing.svg")
    failures.extend(f"{name}: drawing: {o}" for o in outside)
    labels = {e.text for e in drawing.iter(SVG + "text")}
    wanted = {fixed(b, units, False), "\u00D8" + fixed(t, units, False),
              fixed(gap, units, False, True)}
    if end_wall is not None:
        wanted.add(fixed(float(end_wall), units, False))
    for label in sorted(wanted - labels):
        fail(f"drawing has no label {label!r}")

    # The DXF file: the rods' circles of the typed diameter, the first at
    # the typed end wall, and the dimensions' texts.
    msp = ezdxf.readfile(f"{stem}.dxf").modelspace()
    circles = [e for e in msp.query("CIRCLE") if e.dxf.layer == "rods"]
    for circle in circles:
        if circle.dxf.radius != t / 2:
            fail(f"DXF rod circle of radius {circle.dxf.radius!r}, not {t / 2!r}")
            break
    if end_wall is not None and circles[0].dxf.center[0] != float(end_wall):
        fail(f"DXF rod 1 at {circles[0].dxf.center[0]!r}, not {end_wall}")
    dxf_texts = {e.dxf.text.replace("%%c", "\u00D8") for e in msp.query("TEXT")}
    for label in sorted(wanted - dxf_texts):
        fail(f"DXF has no text {label!r}")


def main():
    program, folder = sys.argv[1:]
    failures = []
    for design in DESIGNS:
        check(program, folder, design, failures)
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
