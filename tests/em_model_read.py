"""Reads an openEMS model file with Python's own XML parser and prints what
it describes as JSON: the mesh lines, the rods, their discs, the loading
capacitors and the ports, in the model's units."""
import json
import sys
import xml.etree.ElementTree as ET


def point(element):
    return [float(element.get(axis)) for axis in ("X", "Y", "Z")]


def boxes(prop, tag):
    return [(point(p.find("P1")), point(p.find("P2")), p)
            for p in prop.find("Primitives").findall(tag)]


def main(path):
    root = ET.parse(path).getroot()
    fdtd = root.find("FDTD")
    excitation = fdtd.find("Excitation")
    structure = root.find("ContinuousStructure")
    grid = structure.find("RectilinearGrid")
    out = {
        "steps": int(fdtd.get("NumberOfTimesteps")),
        "end_criteria": float(fdtd.get("endCriteria")),
        "f0": float(excitation.get("f0")),
        "fc": float(excitation.get("fc")),
        "boundaries": [int(fdtd.find("BoundaryCond").get(k))
                       for k in ("xmin", "xmax", "ymin", "ymax", "zmin", "zmax")],
        "unit": float(grid.get("DeltaUnit")),
        "lines": {axis: [float(v) for v in grid.find(axis + "Lines").text.split(",")]
                  for axis in ("X", "Y", "Z")},
        "rods": [], "discs": [], "leads": [], "loads": [], "resistors": [], "sources": [],
        "voltage_probes": {}, "current_probes": {},
    }
    props = structure.find("Properties")
    for metal in props.findall("Metal"):
        kind = "discs" if metal.get("Name") == "discs" else "rods"
        for p1, p2, c in boxes(metal, "Cylinder"):
            out[kind].append({"p1": p1, "p2": p2, "radius": float(c.get("Radius"))})
        for p1, p2, _ in boxes(metal, "Box"):
            out["leads"].append({"p1": p1, "p2": p2})
    for lumped in props.findall("LumpedElement"):
        for p1, p2, _ in boxes(lumped, "Box"):
            entry = {"p1": p1, "p2": p2, "direction": int(lumped.get("Direction"))}
            if lumped.get("C") is not None:
                entry["c"] = float(lumped.get("C"))
                out["loads"].append(entry)
            else:
                entry["r"] = float(lumped.get("R"))
                out["resistors"].append(entry)
    for source in props.findall("Excitation"):
        for p1, p2, _ in boxes(source, "Box"):
            out["sources"].append({"p1": p1, "p2": p2, "excite": source.get("Excite")})
    for probe in props.findall("ProbeBox"):
        kind = "voltage_probes" if probe.get("Type") == "0" else "current_probes"
        for p1, p2, _ in boxes(probe, "Box"):
            out[kind][probe.get("Name")] = {"p1": p1, "p2": p2,
                                            "weight": float(probe.get("Weight"))}
    json.dump(out, sys.stdout)


main(sys.argv[1])
