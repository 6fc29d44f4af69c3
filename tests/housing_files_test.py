"""The housing's drawing and CAD file as other tools read them, for designs
of 1 to 29 rods in both units: the SVG well formed for xmllint, no two text
labels' boxes overlapping (0.6 em a character wide, 0.8 em above and 0.2 em
below the baseline), the rod bars where the JSON housing says, to the
drawing's scale, each tap's lead from its end wall to its rod at the tap
height, as thick as the lead, with its connector's hole through the wall in
the plan and the section, and the combline rods' discs on their open ends
with their gaps dimensioned; the DXF read back by ezdxf with the rod
centres, the box outline, the leads and the discs to 1e-6. The same for
housings tuned as a full-wave run might tune them (TUNED_DUMP writes them,
every rod's length and every spacing its own), and further: every text
inside the sheet, the tuning named in the title block, and every rod's gap
among the dimensions of both files.

usage: housing_files_test.py ZOBRAN FOLDER [TUNED_DUMP]
       housing_files_test.py --tuned SVG DXF RESULTS_JSON ROD_DIAMETER
"""
import json
import re
import subprocess
import sys
import xml.etree.ElementTree as ET

import ezdxf

SVG = "{http://www.w3.org/2000/svg}"
DESIGNS = [
    # sections, units, ground, diameter, further options
    (1, "in", "1", ".25", []),
    (3, "in", "1", ".25", []),
    (5, "in", "1", ".25", []),
    (5, "mm", "25.4", "6.35", ["--end-wall=10"]),
    (5, "in", "1", ".25", ["--tap-lead=.1"]),
    (3, "in", "1", ".04", []),  # rods thinner than the lead: point taps
    (12, "in", ".5", ".125", []),
    (12, "mm", "20", "5", []),
    (29, "in", "1", ".25", []),
    (29, "mm", "12.7", "3.175", []),
    (1, "in", "1", ".25", ["--topology=combline", "--theta=45"]),
    (5, "mm", "25.4", "6.35", ["--topology=combline", "--theta=30"]),
    (12, "in", "1", ".25", ["--topology=combline", "--theta=60"]),
    (29, "in", "1", ".25", ["--topology=combline", "--theta=45"]),
    # Discs larger than the rods: chosen for the least gap, and given.
    (3, "in", "1", ".25", ["--topology=combline", "--theta=45", "-l", "960", "-u", "1040"]),
    (5, "mm", "25", "8", ["--topology=combline", "--theta=45", "-l", "432", "-u", "438"]),
    (5, "in", "1", ".25", ["--topology=combline", "--theta=60", "--disc=.4"]),
]
# Tuned housings: topology, sections, units.
TUNED = [
    ("interdigital", 3, "in"),
    ("interdigital", 5, "mm"),
    ("interdigital", 12, "in"),
    ("combline", 3, "in"),
    ("combline", 5, "mm"),
    ("combline", 12, "in"),
]


def label_box(text):
    size = float(text.get("font-size"))
    x = float(text.get("x"))
    y = float(text.get("y"))
    width = 0.6 * size * len(text.text or "")
    anchor = text.get("text-anchor", "start")
    left = x - {"start": 0, "middle": width / 2, "end": width}[anchor]
    return (left, left + width, y - 0.8 * size, y + 0.2 * size), text.text


def overlapping_labels(root):
    boxes = [label_box(t) for t in root.iter(SVG + "text")]
    found = []
    for i, (a, a_text) in enumerate(boxes):
        for b, b_text in boxes[i + 1:]:
            if a[0] < b[1] and b[0] < a[1] and a[2] < b[3] and b[2] < a[3]:
                found.append(f"{a_text!r} and {b_text!r}")
    return found, len(boxes)


def sheet_scale(root):
    """Sheet millimetres per real millimetre, from the title block."""
    for text in root.iter(SVG + "text"):
        match = re.search(r"scale (\d+(?:\.\d+)?):(\d+(?:\.\d+)?)", text.text or "")
        if match:
            return float(match.group(1)) / float(match.group(2))
    raise AssertionError("no scale in the title block")


def rects(root, cls):
    return [{k: float(r.get(k)) for k in ("x", "y", "width", "height")}
            for r in root.iter(SVG + "rect") if r.get("class") == cls]


def check_drawing(path, housing, rod_diameter, to_mm, failures, name):
    lint = subprocess.run(["xmllint", "--noout", path], capture_output=True, text=True)
    if lint.returncode != 0 or lint.stderr:
        failures.append(f"{name}: xmllint: {lint.stderr.strip()}")
    root = ET.parse(path).getroot()
    overlaps, count = overlapping_labels(root)
    if count < 2 * len(housing["rods"]):
        failures.append(f"{name}: only {count} labels")
    failures.extend(f"{name}: labels overlap: {o}" for o in overlaps)
    k = sheet_scale(root) * to_mm  # sheet mm per unit of the results
    unit = housing["units"]
    (outline,) = rects(root, "outline")
    near, far = outline["y"] + outline["height"], outline["y"]
    tolerance = 2e-3  # the drawing's coordinates have 3 decimals
    expected = {"width": housing[f"inside_length_{unit}"] * k,
                "height": housing[f"inside_width_{unit}"] * k}
    for key, value in expected.items():
        if abs(outline[key] - value) > tolerance:
            failures.append(f"{name}: outline {key} {outline[key]}, not {value}")
    bars = rects(root, "rod")
    if len(bars) != len(housing["rods"]):
        failures.append(f"{name}: {len(bars)} rod bars")
    for bar, rod in zip(bars, housing["rods"]):
        centre = (bar["x"] + bar["width"] / 2 - outline["x"]) / k
        length = bar["height"] / k
        grounded_at = bar["y"] + bar["height"] if rod["grounded"] == "near" else bar["y"]
        if abs(centre - rod[f"x_{unit}"]) * k > tolerance:
            failures.append(f"{name}: rod {rod['rod']} at {centre}, not {rod[f'x_{unit}']}")
        if abs(length - rod[f"length_{unit}"]) * k > tolerance:
            failures.append(f"{name}: rod {rod['rod']} {length} long")
        if abs(grounded_at - (near if rod["grounded"] == "near" else far)) > tolerance:
            failures.append(f"{name}: rod {rod['rod']} not on its {rod['grounded']} wall")
    check_discs(root, housing, rod_diameter, k, outline, failures, name)
    check_leads(root, housing, k, outline, failures, name)


def tapped_rods(housing):
    """The taps as drawn: the first rod's from the first end wall and the last
    rod's from the other, one rod's both for a single section."""
    rods = [housing["rods"][0], housing["rods"][-1]]
    return [rod for rod in rods if rod[f"tap_height_{housing['units']}"] is not None]


def check_leads(root, housing, k, outline, failures, name):
    """Two leads a tap, the plan's from the wall at the tap height and the
    section's midway between the planes, each from its end wall to the rod's
    axis and the lead's diameter thick; a hole a tap in each view."""
    unit = housing["units"]
    leads, holes = rects(root, "lead"), rects(root, "hole")
    diameter = housing[f"tap_lead_diameter_{unit}"]
    taps = tapped_rods(housing)
    if diameter is None:
        if leads or holes:
            failures.append(f"{name}: leads drawn without a lead")
        return
    if len(leads) != 2 * len(taps) or len(holes) != 2 * len(taps):
        failures.append(f"{name}: {len(leads)} leads and {len(holes)} holes for {len(taps)} taps")
        return
    tolerance = 2e-3
    near = outline["y"] + outline["height"]
    for i, (lead, rod) in enumerate(zip(leads[:len(taps)], taps)):
        at_first = i == 0
        wall_x = outline["x"] if at_first else outline["x"] + outline["width"]
        axis_x = outline["x"] + rod[f"x_{unit}"] * k
        if abs(lead["height"] - diameter * k) > tolerance:
            failures.append(f"{name}: lead of rod {rod['rod']} {lead['height'] / k} thick")
        ends = sorted([lead["x"], lead["x"] + lead["width"]])
        if abs(ends[0] - min(wall_x, axis_x)) > tolerance or abs(ends[1] - max(wall_x, axis_x)) > tolerance:
            failures.append(f"{name}: lead of rod {rod['rod']} from {ends}, not wall to axis")
        height = rod[f"tap_height_{unit}"]
        from_wall = height if rod["grounded"] == "near" else housing[f"inside_width_{unit}"] - height
        centre = near - (lead["y"] + lead["height"] / 2)
        if abs(centre - from_wall * k) > tolerance:
            failures.append(f"{name}: lead of rod {rod['rod']} at {centre / k}, not {from_wall}")


def texts(root):
    return [t.text or "" for t in root.iter(SVG + "text")]


def check_discs(root, housing, rod_diameter, k, outline, failures, name):
    """Each disc on its rod's open end, D wide and a quarter of T thick, and
    every rod's gap among the dimensions' values."""
    unit = housing["units"]
    discs = rects(root, "disc")
    rods = housing["rods"]
    diameter = housing.get(f"disc_diameter_{unit}")
    if diameter is None or diameter <= rod_diameter + 1e-9:
        if discs:
            failures.append(f"{name}: {len(discs)} discs no larger than the rods")
        return
    tolerance = 2e-3
    if len(discs) != len(rods):
        failures.append(f"{name}: {len(discs)} discs for {len(rods)} rods")
    near = outline["y"] + outline["height"]
    for disc, rod in zip(discs, rods):
        centre = (disc["x"] + disc["width"] / 2 - outline["x"]) / k
        face = (near - disc["y"]) / k
        if abs(centre - rod[f"x_{unit}"]) * k > tolerance:
            failures.append(f"{name}: disc {rod['rod']} at {centre}")
        if abs(disc["width"] - diameter * k) > tolerance:
            failures.append(f"{name}: disc {rod['rod']} {disc['width'] / k} across")
        if abs(face - rod[f"length_{unit}"]) * k > tolerance:
            failures.append(f"{name}: disc {rod['rod']} face at {face}, not the rod's end")
        if abs(disc["height"] - housing[f"disc_thickness_{unit}"] * k) > tolerance:
            failures.append(f"{name}: disc {rod['rod']} {disc['height'] / k} thick")
    labels = texts(root)
    for rod in rods:
        gap = rod[f"disc_gap_{unit}"]
        digits = 3 if unit == "in" or gap < 1 else 2
        if not any(f"{gap:.{digits}f}" == t for t in labels):
            failures.append(f"{name}: rod {rod['rod']}'s gap {gap} not dimensioned")
    if not any(t.startswith("disc \u00D8") for t in labels):
        failures.append(f"{name}: the disc's diameter not dimensioned")


def check_dxf(path, housing, rod_diameter, units, failures, name):
    doc = ezdxf.readfile(path)
    layers = {layer.dxf.name for layer in doc.layers}
    for wanted in ("outline", "rods", "taps", "dimensions", "text"):
        if wanted not in layers:
            failures.append(f"{name}: no layer {wanted}")
    if doc.header.get("$INSUNITS") != {"in": 1, "mm": 4}[units]:
        failures.append(f"{name}: $INSUNITS {doc.header.get('$INSUNITS')}")
    msp = doc.modelspace()
    unit = housing["units"]
    length, width = housing[f"inside_length_{unit}"], housing[f"inside_width_{unit}"]
    outlines = [e for e in msp.query("LWPOLYLINE") if e.dxf.layer == "outline"]
    box = [tuple(p)[:2] for p in outlines[0].get_points()]
    corners = [(0, 0), (length, 0), (length, width), (0, width)]
    if not outlines[0].closed or any(abs(a - b) > 1e-6 for p, q in zip(box, corners)
                                     for a, b in zip(p, q)):
        failures.append(f"{name}: outline {box}, not {corners}")
    t = rod_diameter
    def across(e):
        xs = [p[0] for p in e.get_points()]
        return max(xs) - min(xs)
    shapes = [e for e in msp.query("LWPOLYLINE") if e.dxf.layer == "rods"]
    rings = [e for e in msp.query("CIRCLE") if e.dxf.layer == "rods"]
    bars = [e for e in shapes if abs(across(e) - t) < 1e-6]
    circles = [e for e in rings if abs(2 * e.dxf.radius - t) < 1e-6]
    if len(bars) != len(housing["rods"]) or len(circles) != len(housing["rods"]):
        failures.append(f"{name}: {len(bars)} bars and {len(circles)} circles")
    for bar, circle, rod in zip(bars, circles, housing["rods"]):
        xs = [p[0] for p in bar.get_points()]
        for centre in ((min(xs) + max(xs)) / 2, circle.dxf.center[0]):
            if abs(centre - rod[f"x_{unit}"]) > 1e-6:
                failures.append(f"{name}: rod {rod['rod']} at {centre}, not {rod[f'x_{unit}']}")
    diameter = housing.get(f"disc_diameter_{unit}")
    if diameter is not None and diameter > t + 1e-9:
        discs = [e for e in shapes if abs(across(e) - diameter) < 1e-6]
        disc_rings = [e for e in rings if abs(2 * e.dxf.radius - diameter) < 1e-6]
        if len(discs) != len(housing["rods"]) or len(disc_rings) != len(housing["rods"]):
            failures.append(f"{name}: {len(discs)} discs and {len(disc_rings)} disc circles")
        for disc, ring, rod in zip(discs, disc_rings, housing["rods"]):
            ys = [p[1] for p in disc.get_points()]
            if abs(max(ys) - rod[f"length_{unit}"]) > 1e-6:
                failures.append(f"{name}: disc {rod['rod']}'s face at {max(ys)}")
            if abs(ring.dxf.center[0] - rod[f"x_{unit}"]) > 1e-6:
                failures.append(f"{name}: disc {rod['rod']} at {ring.dxf.center[0]}")

    diameter = housing[f"tap_lead_diameter_{unit}"]
    tap_rects = [e for e in msp.query("LWPOLYLINE") if e.dxf.layer == "taps"]
    taps = tapped_rods(housing)
    if diameter is None:
        if tap_rects:
            failures.append(f"{name}: lead outlines without a lead")
        return
    if len(tap_rects) != 3 * len(taps):
        failures.append(f"{name}: {len(tap_rects)} lead and hole outlines for {len(taps)} taps")
        return
    for lead, rod in zip(tap_rects[::3], taps):
        ys = [p[1] for p in lead.get_points()]
        if abs(max(ys) - min(ys) - diameter) > 1e-6:
            failures.append(f"{name}: the DXF's lead of rod {rod['rod']} {max(ys) - min(ys)} thick")


def check_tuned(dump, folder, topology, sections, units, failures):
    """A tuned housing's drawing and CAD file, written by TUNED_DUMP."""
    name = f"tuned-{sections}-{units}-{topology}"
    svg, dxf = f"{folder}/{name}.svg", f"{folder}/{name}.dxf"
    run = subprocess.run([dump, topology, str(sections), units, svg, dxf],
                         capture_output=True, text=True, check=True)
    housing = json.loads(run.stdout)
    lengths = {round(rod[f"length_{units}"], 9) for rod in housing["rods"]}
    if len(lengths) != len(housing["rods"]):
        failures.append(f"{name}: the tuned rods are not all of different lengths")
    check_tuned_files(svg, dxf, housing, 0.25 * (25.4 if units == "mm" else 1), 3, failures,
                      name)


def check_tuned_files(svg, dxf, housing, rod_diameter, run, failures, name):
    """A tuned housing's drawing and CAD file: the checks above, every text
    inside the sheet, the tuning by the run in the title block, every rod's
    own gap among the dimensions."""
    from units_files_test import texts_outside
    units = housing["units"]
    check_drawing(svg, housing, rod_diameter, 25.4 if units == "in" else 1, failures, name)
    check_dxf(dxf, housing, rod_diameter, units, failures, name)
    outside, _, root = texts_outside(svg)
    failures.extend(f"{name}: outside the sheet: {o}" for o in outside)
    labels = texts(root)
    tuned = f"Tuned by full-wave run {run};"
    if not any(t.startswith(tuned) for t in labels):
        failures.append(f"{name}: the title block does not name the tuning")
    dxf_texts = {e.dxf.text for e in ezdxf.readfile(dxf).modelspace().query("TEXT")}
    if not any(t.startswith(tuned) for t in dxf_texts):
        failures.append(f"{name}: the DXF's title does not name the tuning")
    unit = housing["units"]
    width = housing[f"inside_width_{unit}"]
    for rod in housing["rods"]:
        gap = rod[f"disc_gap_{unit}"]
        if gap is None:
            gap = width - rod[f"length_{unit}"]
        digits = 3 if unit == "in" or gap < 1 else 2
        for where, found in (("drawing", labels), ("DXF", dxf_texts)):
            if f"{gap:.{digits}f}" not in found:
                failures.append(f"{name}: rod {rod['rod']}'s gap {gap} not in the {where}")


def main():
    if sys.argv[1] == "--tuned":
        # --tuned SVG DXF RESULTS T: the files of a run with --em-tune, its
        # JSON results and the rods' diameter in their units.
        svg, dxf, results, rod_diameter = sys.argv[2:]
        with open(results) as f:
            housing = json.load(f)["housing"]
        failures = []
        check_tuned_files(svg, dxf, housing, float(rod_diameter), housing["tuned_by_run"],
                          failures, "tuned")
        for failure in failures:
            print(failure)
        return 1 if failures else 0
    program, folder, *tuned_dump = sys.argv[1:]
    failures = []
    for topology, sections, units in TUNED if tuned_dump else []:
        check_tuned(tuned_dump[0], folder, topology, sections, units, failures)
    for sections, units, ground, diameter, more in DESIGNS:
        name = f"{sections}-{units}-{'combline' if more and 'combline' in more[0] else 'interdigital'}"
        name += "".join(m.replace("-", "").replace("=", "") for m in more[1:] if m.startswith("--"))
        svg, dxf = f"{folder}/{name}.svg", f"{folder}/{name}.dxf"
        run = subprocess.run(
            [program, "-r", ".1", "-n", str(sections),
             *([] if "-l" in more else ["-l", "140", "-u", "150"]), "-g", ground,
             "-d", diameter, f"--units={units}", "--format=json", f"--drawing={svg}",
             f"--dxf={dxf}", *more], capture_output=True, text=True, check=True)
        housing = json.loads(run.stdout)["housing"]
        check_drawing(svg, housing, float(diameter), 25.4 if units == "in" else 1, failures, name)
        check_dxf(dxf, housing, float(diameter), units, failures, name)
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
