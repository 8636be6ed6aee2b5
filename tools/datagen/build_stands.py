#!/usr/bin/env python3
"""Builds airport files with stands from public layouts.

Usage: build_stands.py <raw-data-folder> <airports-folder>

Writes <airports-folder>/stock/<ICAO>.xml in the program's airport file
format for every airport whose stands the raw data gives:
  - OpenStreetMap layouts (osm-airport-layouts/, ODbL): stand positions and
    names; a stand drawn as a lead-in line stops at the end away from the
    nearest taxiway and faces along the line; a stand drawn as a point faces
    away from the nearest taxiway; the radius is half the distance to the
    nearest other stand (a wing tip meets the neighbour's half way);
    stands inside an apron named for cargo are cargo stands; helipads are
    helicopter stands.
  - FlightGear AI parking files (flightgear/ai-airports-parking.tar.xz, GPL-2+)
    for airports OSM does not cover, when the file is not a placeholder
    (every stand heading 0 and radius 54).
Same inputs give byte-identical outputs. Prints one line per airport.
"""
import gzip
import io
import json
import math
import os
import sys
import tarfile
import xml.etree.ElementTree as ET
from xml.sax.saxutils import quoteattr

R_NM = 10800.0 / math.pi
M_PER_NM = 1852.0
MIN_RADIUS_M = 7.5
MAX_RADIUS_M = 40.0
HELI_RADIUS_M = 10.0
ALONG_M = 30.0
SAME_STAND_M = 20.0


def dist_m(a, b):
    la1, lo1, la2, lo2 = map(math.radians, (a[0], a[1], b[0], b[1]))
    h = math.sin((la2 - la1) / 2) ** 2 + math.cos(la1) * math.cos(la2) * math.sin((lo2 - lo1) / 2) ** 2
    return 2 * math.atan2(math.sqrt(h), math.sqrt(1 - h)) * R_NM * M_PER_NM


def bearing_deg(a, b):
    la1, lo1, la2, lo2 = map(math.radians, (a[0], a[1], b[0], b[1]))
    y = math.sin(lo2 - lo1) * math.cos(la2)
    x = math.cos(la1) * math.sin(la2) - math.sin(la1) * math.cos(la2) * math.cos(lo2 - lo1)
    return math.degrees(math.atan2(y, x)) % 360.0


def local(origin, p):
    k = math.cos(math.radians(origin[0]))
    return ((p[0] - origin[0]) * 60 * M_PER_NM, (p[1] - origin[1]) * 60 * M_PER_NM * k)


def nearest_on_segments(p, lines):
    """Nearest point to p on any segment of the polylines, as (distance m, point)."""
    best = (float("inf"), None)
    for line in lines:
        for a, b in zip(line, line[1:]):
            an, ae = local(p, a)
            bn, be = local(p, b)
            dn, de = bn - an, be - ae
            ll = dn * dn + de * de
            t = 0.0 if ll == 0 else max(0.0, min(1.0, -(an * dn + ae * de) / ll))
            qn, qe = an + t * dn, ae + t * de
            d = math.hypot(qn, qe)
            if d < best[0]:
                k = math.cos(math.radians(p[0]))
                best = (d, (p[0] + qn / (60 * M_PER_NM), p[1] + qe / (60 * M_PER_NM * k)))
    return best


def inside(p, ring):
    x, y = p[1], p[0]
    c = False
    for (ay, ax), (by, bx) in zip(ring, ring[1:] + ring[:1]):
        if (ay > y) != (by > y) and x < (bx - ax) * (y - ay) / (by - ay) + ax:
            c = not c
    return c


def geometry(e):
    return [(g["lat"], g["lon"]) for g in e.get("geometry", []) if g]


def osm_stands(path):
    with gzip.open(path) as f:
        elements = json.load(f)["elements"]
    taxiways, cargo_rings, raw = [], [], []
    seen = set()
    for e in elements:
        tags = e.get("tags", {})
        kind = tags.get("aeroway")
        if kind in ("taxiway", "taxilane") and e["type"] == "way":
            taxiways.append(geometry(e))
        elif kind == "apron":
            label = (tags.get("name", "") + " " + tags.get("ref", "") + " " + tags.get("apron", "")).lower()
            if "cargo" in label or "fracht" in label or "freight" in label:
                if e["type"] == "way":
                    cargo_rings.append(geometry(e))
                for m in e.get("members", []):
                    if m.get("geometry"):
                        cargo_rings.append([(g["lat"], g["lon"]) for g in m["geometry"] if g])
        elif kind in ("parking_position", "helipad"):
            key = (e["type"], e["id"])
            if key in seen:
                continue
            seen.add(key)
            raw.append((kind, e, tags))
    stands = []
    for kind, e, tags in raw:
        name = (tags.get("ref") or tags.get("name") or "").strip()
        if kind == "helipad":
            pts = geometry(e) if e["type"] == "way" else [(e["lat"], e["lon"])]
            if not pts:
                continue
            pos = (sum(p[0] for p in pts) / len(pts), sum(p[1] for p in pts) / len(pts))
            stands.append({"name": name or "H%d" % (len(stands) + 1), "pos": pos, "heading": 0.0, "heli": True})
            continue
        if e["type"] == "node":
            pos = (e["lat"], e["lon"])
            d, q = nearest_on_segments(pos, taxiways)
            heading = bearing_deg(q, pos) if q and d > 1.0 else 0.0
        else:
            pts = geometry(e)
            if len(pts) < 2:
                continue
            first, last = pts[0], pts[-1]
            # The lead-in line starts at the taxiway; the aircraft stops at the other end.
            if nearest_on_segments(first, taxiways)[0] > nearest_on_segments(last, taxiways)[0]:
                pts = pts[::-1]
            pos = pts[-1]
            prev = pts[-2]
            for p in reversed(pts[:-1]):
                if dist_m(p, pos) > 3.0:
                    prev = p
                    break
            heading = bearing_deg(prev, pos)
        if not name:
            continue
        cargo = any(inside(pos, ring) for ring in cargo_rings if len(ring) >= 3)
        stands.append({"name": name, "pos": pos, "heading": heading, "cargo": cargo})
    # Radius from the spacing to the neighbouring stands beside it: a wing tip
    # meets the neighbour's half way. A stand well ahead or behind (more than
    # a fuselage away along the heading) does not limit the wings; two stop
    # points almost on top of each other are alternatives of one stand (for
    # different sizes), and the program keeps them apart as adjacent stands.
    for s in stands:
        if s.get("heli"):
            s["radius"] = HELI_RADIUS_M
            continue
        spacing = 2 * MAX_RADIUS_M
        for o in stands:
            if o is s or o.get("heli"):
                continue
            d = dist_m(s["pos"], o["pos"])
            if d > 2 * MAX_RADIUS_M + ALONG_M:
                continue
            angle = math.radians(bearing_deg(s["pos"], o["pos"]) - s["heading"])
            along, beside = abs(d * math.cos(angle)), abs(d * math.sin(angle))
            if along > ALONG_M or beside < SAME_STAND_M:
                continue
            spacing = min(spacing, beside)
        s["radius"] = max(MIN_RADIUS_M, min(MAX_RADIUS_M, spacing / 2.0))
    return stands


def fg_coord(text):
    hemi, rest = text[0], text[1:].split()
    value = float(rest[0]) + float(rest[1]) / 60.0
    return -value if hemi in "SW" else value


def fg_stands(xml_bytes):
    root = ET.fromstring(xml_bytes)
    stands = []
    for p in root.iter("Parking"):
        kind = p.get("type", "")
        if kind.startswith("mil"):
            continue
        name = (p.get("name", "") + p.get("number", "")).strip()
        if not name:
            continue
        stands.append({
            "name": name,
            "pos": (fg_coord(p.get("lat")), fg_coord(p.get("lon"))),
            "heading": float(p.get("heading", "0")) % 360.0,
            "radius": max(MIN_RADIUS_M, min(MAX_RADIUS_M, float(p.get("radius", "20")))),
            "cargo": kind == "cargo",
        })
    # A placeholder file gives (nearly) every stand heading 0 and radius 54.
    if not stands or sum(1 for s in stands if s["heading"] == 0.0) > len(stands) / 2:
        return []
    return stands


def elevation_of(raw, icaos):
    import csv
    out = {}
    with io.TextIOWrapper(gzip.open(os.path.join(raw, "ourairports", "airports.csv.gz")), encoding="utf-8") as f:
        for row in csv.DictReader(f):
            code = row["icao_code"] or row["gps_code"]
            if row["type"] != "closed" and code in icaos and code not in out and row["elevation_ft"]:
                out[code] = int(round(float(row["elevation_ft"])))
    return out


def write_file(path, icao, publisher, altitude, stands):
    # Unique names: a repeated name gets a suffix so that log lines stay clear.
    used = {}
    stands = sorted(stands, key=lambda s: (s["name"], s["pos"]))
    for s in stands:
        n = used.get(s["name"], 0)
        used[s["name"]] = n + 1
        if n:
            s["name"] = "%s-%d" % (s["name"], n + 1)
    lines = ['<?xml version="1.0" encoding="UTF-8"?>', "<root>", "  <parameters>"]
    for name, value in (("publisher", publisher), ("airport_name", icao), ("RT_traffic_week", "0"),
                        ("num_parkpos", str(len(stands))), ("handmade", "0"), ("altitude", str(altitude)),
                        ("Qf_real", "0"), ("Qf_soft", "0"), ("BGLpath", "")):
        lines.append('    <parameter name=%s value=%s />' % (quoteattr(name), quoteattr(value)))
    lines.append("  </parameters>")
    lines.append("  <parkpositions>")
    for i, s in enumerate(stands, 1):
        attrs = 'id="%d" name=%s latitude="%.6f" longitude="%.6f" heading="%.1f" radius="%.1f"' % (
            i, quoteattr(s["name"]), s["pos"][0], s["pos"][1], s["heading"], s["radius"])
        if s.get("cargo"):
            attrs += ' cargo="1"'
        if s.get("heli"):
            attrs += ' heli="1"'
        lines.append("    <parkpos %s />" % attrs)
    lines.append("  </parkpositions>")
    lines.append("</root>")
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(lines) + "\n")


def main():
    raw, out = sys.argv[1], sys.argv[2]
    os.makedirs(os.path.join(out, "stock"), exist_ok=True)
    made = {}
    osm_dir = os.path.join(raw, "osm-airport-layouts")
    for name in sorted(os.listdir(osm_dir)):
        if name.endswith(".overpass.json.gz"):
            stands = osm_stands(os.path.join(osm_dir, name))
            if stands:
                made[name.split(".")[0]] = ("OpenStreetMap contributors (ODbL)", stands)
    with tarfile.open(os.path.join(raw, "flightgear", "ai-airports-parking.tar.xz")) as tar:
        for member in sorted(tar.getmembers(), key=lambda m: m.name):
            parts = member.name.split("/")
            if len(parts) == 3 and parts[2] == "parking.xml" and parts[1] not in made:
                stands = fg_stands(tar.extractfile(member).read())
                if stands:
                    made[parts[1]] = ("FlightGear AI parking (GPL-2+)", stands)
    elevations = elevation_of(raw, set(made))
    for icao in sorted(made):
        publisher, stands = made[icao]
        if icao not in elevations:
            print("%s skipped: not an open airport of the airport list" % icao)
            continue
        write_file(os.path.join(out, "stock", icao + ".xml"), icao, publisher, elevations.get(icao, 0), stands)
        print("%s %4d stands  %s" % (icao, len(stands), publisher))


if __name__ == "__main__":
    main()
