#!/usr/bin/env python3
"""Draws the map of a stand-in run: the airport and what moved on it.

Usage: draw_map.py --tracks tracks.json --runways runways.csv --airport ICAO
                   [--stands airport-file.xml] --out map   (writes map.svg and map.png)

Two panels: the airport close up (runways, stands, parked aircraft as marks
on their stands, ground tracks) and the area round it (approaches and
departures). Tracks are coloured by what the stand-in saw the object do,
judged from its own track: parked, pushing back (moving tail first),
taxiing, on the runway (fast on the ground), airborne. Each track is
labelled with its tail number (the callsign the program gave) at its end.
"""
import argparse
import csv
import json
import math
import xml.etree.ElementTree as ET

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
from matplotlib.lines import Line2D  # noqa: E402
from matplotlib.patches import Patch  # noqa: E402

M_PER_DEG = 111194.9
PHASES = [
    ("parked", "#7f7f7f"),
    ("pushback", "#ff7f0e"),
    ("taxi", "#1f77b4"),
    ("runway", "#9467bd"),
    ("airborne", "#2ca02c"),
]
COLOUR = dict(PHASES)


class Frame:
    """Metres east and north of a reference point."""

    def __init__(self, lat, lon):
        self.lat, self.lon = lat, lon
        self.k = math.cos(math.radians(lat))

    def xy(self, lat, lon):
        return (lon - self.lon) * M_PER_DEG * self.k, (lat - self.lat) * M_PER_DEG


def runways_of(path, icao):
    out = []
    with open(path, newline="") as f:
        for row in csv.DictReader(f):
            if row["icao"] == icao:
                out.append(row)
    return out


def stands_of(path):
    if not path:
        return []
    root = ET.parse(path).getroot()
    return [
        {
            "name": p.get("name", p.get("id")),
            "lat": float(p.get("latitude")),
            "lon": float(p.get("longitude")),
            "heading": float(p.get("heading", "0")),
            "radius": float(p.get("radius", "20")),
            "heli": p.get("heli") == "1",
        }
        for p in root.iter("parkpos")
    ]


def thinned(track, step_s=2.0):
    """One point every step_s seconds (and the last): enough for a picture."""
    out = []
    for p in track:
        if not out or p[0] - out[-1][0] >= step_s:
            out.append(p)
    if track and out[-1] is not track[-1]:
        out.append(track[-1])
    return out


def phase_segments(track, frame, ground_ft):
    """Splits a track into (phase, [(x, y), ...]) runs."""
    runs = []
    prev = None
    for point in thinned(track):
        t, lat, lon, alt, heading = point[:5]
        x, y = frame.xy(lat, lon)
        if prev is None:
            phase = "airborne" if alt - ground_ft > 150 else "parked"
        else:
            pt, px, py, _, _ = prev
            dt = max(t - pt, 1e-3)
            dx, dy = x - px, y - py
            speed = math.hypot(dx, dy) / dt
            if alt - ground_ft > 150:
                phase = "airborne"
            elif speed < 0.3:
                phase = "parked"
            elif speed > 22:  # above ~43 kt on the ground
                phase = "runway"
            else:
                moving = math.degrees(math.atan2(dx, dy)) % 360
                diff = abs((moving - heading + 180) % 360 - 180)
                phase = "pushback" if diff > 120 else "taxi"
        if runs and runs[-1][0] == phase:
            runs[-1][1].append((x, y))
        else:
            start = [runs[-1][1][-1]] if runs else []
            runs.append((phase, start + [(x, y)]))
        prev = (t, x, y, alt, heading)
    return runs


def aircraft_mark(ax, x, y, heading, colour, size):
    """A small aircraft silhouette pointing along heading."""
    h = math.radians(heading)
    pts = [(0, 1.0), (0.12, 0.2), (0.9, -0.1), (0.9, -0.25), (0.12, -0.15), (0.08, -0.75), (0.35, -0.95),
           (0.35, -1.05), (0, -0.95)]
    pts = pts + [(-px, py) for px, py in reversed(pts[:-1])]
    xs, ys = [], []
    for px, py in pts:
        ex = (px * math.cos(h) + py * math.sin(h)) * size
        ny = (-px * math.sin(h) + py * math.cos(h)) * size
        xs.append(x + ex)
        ys.append(y + ny)
    ax.fill(xs, ys, color=colour, zorder=6, linewidth=0)


def draw(args):
    with open(args.tracks) as f:
        data = json.load(f)
    rws = runways_of(args.runways, args.airport)
    stands = stands_of(args.stands)
    if rws:
        lat0 = sum(float(r["le_lat"]) + float(r["he_lat"]) for r in rws) / (2 * len(rws))
        lon0 = sum(float(r["le_lon"]) + float(r["he_lon"]) for r in rws) / (2 * len(rws))
        ground = sum(float(r["elevation_ft"]) for r in rws) / len(rws)
    elif data.get("user"):
        lat0, lon0, ground = data["user"][0][1], data["user"][0][2], data["user"][0][3]
    else:
        lat0, lon0, ground = 0.0, 0.0, 0.0
    frame = Frame(lat0, lon0)
    # The close-up is centred on the stands (where the parking happens) and
    # just large enough to hold them.
    near_centre = (0.0, 0.0)
    if stands:
        xs = [frame.xy(s["lat"], s["lon"])[0] for s in stands]
        ys = [frame.xy(s["lat"], s["lon"])[1] for s in stands]
        near_centre = ((min(xs) + max(xs)) / 2, (min(ys) + max(ys)) / 2)
        if args.near_km <= 0:
            args.near_km = max(max(xs) - min(xs), max(ys) - min(ys)) / 2000 + 0.15
    elif args.near_km <= 0:
        args.near_km = 1.6

    fig, (near, far) = plt.subplots(1, 2, figsize=(18, 9.5), gridspec_kw={"width_ratios": [1.25, 1]})
    fig.suptitle("%s: %d aircraft injected" % (args.airport, len(data.get("objects", []))), fontsize=14)
    near_km, far_km = args.near_km, args.far_km

    def centre(ax):
        return near_centre if ax is near else (0.0, 0.0)

    for ax, km in ((near, near_km), (far, far_km)):
        ax.set_facecolor("#f4f1ea")
        ax.set_aspect("equal")
        half = km * 1000
        cx, cy = centre(ax)
        ax.set_xlim(cx - half, cx + half)
        ax.set_ylim(cy - half, cy + half)
        ax.set_xticks([])
        ax.set_yticks([])
        for r in rws:
            x1, y1 = frame.xy(float(r["le_lat"]), float(r["le_lon"]))
            x2, y2 = frame.xy(float(r["he_lat"]), float(r["he_lon"]))
            ax.plot([x1, x2], [y1, y2], color="#3a3a3a", linewidth=6 if ax is near else 3, solid_capstyle="butt",
                    zorder=1)
            if ax is near:
                for x, y, ident in ((x1, y1, r["le_ident"]), (x2, y2, r["he_ident"])):
                    ax.text(x, y, ident, fontsize=8, ha="center", va="center", color="white", zorder=2,
                            clip_on=True, bbox=dict(boxstyle="round,pad=0.15", fc="#3a3a3a", ec="none"))
        if ax is near:
            for s in stands:
                x, y = frame.xy(s["lat"], s["lon"])
                ax.add_patch(plt.Circle((x, y), s["radius"], fill=False, lw=0.4,
                                        ec="#c47f00" if s["heli"] else "#b0a890", zorder=2))

    parked_marks = 0
    for o in data.get("objects", []):
        track = o.get("track") or []
        if not track:
            continue
        xy0 = frame.xy(track[0][1], track[0][2])
        moved = max(math.hypot(*(a - b for a, b in zip(frame.xy(p[1], p[2]), xy0))) for p in track)
        if moved < 3.0 and track[0][3] - ground < 150:
            # Never moved: a parked aircraft, drawn as a mark on its stand.
            aircraft_mark(near, xy0[0], xy0[1], track[-1][4], "#4d4d4d", 18)
            parked_marks += 1
            continue
        runs = phase_segments(track, frame, ground)
        for ax in (near, far):
            for phase, pts in runs:
                if len(pts) < 2:
                    continue
                xs, ys = zip(*pts)
                ax.plot(xs, ys, color=COLOUR[phase], linewidth=1.6 if ax is near else 1.0, zorder=4, alpha=0.9)
            x, y = frame.xy(track[-1][1], track[-1][2])
            limit = (near_km if ax is near else far_km) * 1000
            cx, cy = centre(ax)
            inside_near = abs(x - near_centre[0]) < near_km * 1000 and abs(y - near_centre[1]) < near_km * 1000
            if ax is far and inside_near:
                continue  # the close-up names those
            if abs(x - cx) < limit and abs(y - cy) < limit:
                if track[-1][3] - ground < 150 and ax is near:
                    aircraft_mark(ax, x, y, track[-1][4], "#1f3b73", 16)
                ax.annotate(o.get("tail", ""), (x, y), xytext=(4, 4), textcoords="offset points",
                            fontsize=7 if ax is near else 6, color="#202020", zorder=7, clip_on=True)

    user = data.get("user") or []
    if user:
        ux, uy = frame.xy(user[-1][1], user[-1][2])
        for ax in (near, far):
            aircraft_mark(ax, ux, uy, user[-1][4], "#d62728", 20 if ax is near else 60)

    for ax, km in ((near, near_km), (far, far_km)):
        bar = 200 if km <= 1 else 500 if km <= 4 else 5000
        cx, cy = centre(ax)
        x0, y0 = cx - km * 1000 * 0.92, cy - km * 1000 * 0.92
        ax.plot([x0, x0 + bar], [y0, y0], color="black", linewidth=3, zorder=8)
        ax.text(x0 + bar / 2, y0 + km * 1000 * 0.025, "%g %s" % ((bar, "m") if bar < 1000 else (bar / 1000, "km")),
                ha="center", fontsize=9, zorder=8)
        ax.annotate("N", xy=(cx + km * 1000 * 0.9, cy + km * 1000 * 0.9),
                    xytext=(cx + km * 1000 * 0.9, cy + km * 1000 * 0.72),
                    ha="center", fontsize=11, arrowprops=dict(arrowstyle="->", lw=1.5), zorder=8)
    near.set_title("Stands and apron, %.1f km across" % (2 * near_km), fontsize=11)
    far.set_title("Area, %g km across" % (2 * far_km), fontsize=11)

    handles = [Line2D([0], [0], color=c, lw=2.5, label=name) for name, c in PHASES]
    handles += [
        Patch(facecolor="#4d4d4d", label="parked aircraft (%d)" % parked_marks),
        Patch(facecolor="#1f3b73", label="live aircraft on the ground at the end"),
        Patch(facecolor="#d62728", label="user aircraft"),
        Line2D([0], [0], color="#b0a890", lw=1, label="stand (its radius)"),
        Line2D([0], [0], color="#3a3a3a", lw=4, label="runway"),
    ]
    far.legend(handles=handles, loc="upper left", fontsize=9, framealpha=0.92)
    fig.tight_layout()
    fig.savefig(args.out + ".svg")
    fig.savefig(args.out + ".png", dpi=110)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--tracks", required=True)
    ap.add_argument("--runways", required=True)
    ap.add_argument("--airport", required=True)
    ap.add_argument("--stands")
    ap.add_argument("--out", required=True)
    ap.add_argument("--near-km", type=float, default=0.0, help="half width of the close-up (0: fit the stands)")
    ap.add_argument("--far-km", type=float, default=25.0)
    draw(ap.parse_args())


if __name__ == "__main__":
    main()
