#!/usr/bin/env python3
"""Turns recorded ADS-B state vectors into the feed stand-in's replay format.

Input: a JSON array (optionally gzip-compressed) of records with the keys
timestamp (ms since 1970), icao24 (hex), callsign, latitude, longitude,
altitude (barometric ft, null on the ground), groundspeed (kt), track (deg),
vertical_rate (ft/min) and onground (bool).

Output: the replay format read by feed-standin --replay:
    # comment
    <offset seconds>\t<traffic line of 29 fields>

Flights recorded on different days are shifted onto one clock: each flight
(one icao24 and callsign on one day) starts `--stagger` seconds after the
previous one, so several of them are in the air or on the ground together.
Records without a position are skipped.

On the ground the recorded velocity is not usable: the recordings keep the
last airborne ground speed and track long after touchdown (surface positions
carry no velocity) or leave them out. A live feed reports the surface movement,
so ground speed and track of ground records are derived from the positions
within a few seconds either side; a record without speed or track in the air
gets the same treatment.

Usage: trajectory_convert.py INPUT OUTPUT [--stagger SECONDS] [--type A320]
Standard library only.
"""
import argparse
import gzip
import json
import math
import sys

SPEED_WINDOW_S = 4.0  # each side of a record


def load_records(path):
    opener = gzip.open if path.endswith(".gz") else open
    with opener(path, "rt", encoding="utf-8") as f:
        data = json.load(f)
    if not isinstance(data, list):
        raise ValueError(f"{path}: expected a JSON array of records")
    return data


def number(value, default=0.0):
    return default if value is None else float(value)


def metres_and_bearing(lat1, lon1, lat2, lon2):
    r = math.pi / 180.0
    dlat = (lat2 - lat1) * r
    dlon = (lon2 - lon1) * r
    a = math.sin(dlat / 2) ** 2 + math.cos(lat1 * r) * math.cos(lat2 * r) * math.sin(dlon / 2) ** 2
    d = 2 * math.atan2(math.sqrt(a), math.sqrt(1 - a)) * 6371000.0
    y = math.sin(dlon) * math.cos(lat2 * r)
    x = math.cos(lat1 * r) * math.sin(lat2 * r) - math.sin(lat1 * r) * math.cos(lat2 * r) * math.cos(dlon)
    return d, (math.degrees(math.atan2(y, x)) + 360.0) % 360.0


def derive_velocities(recs):
    """Ground speed (kt) and track (deg) from the positions of one flight's
    records (sorted by time) where the recorded ones are not usable."""
    n = len(recs)
    lo = hi = 0
    last_track = None
    for i, rec in enumerate(recs):
        t = rec["timestamp"] / 1000.0
        needed = bool(rec.get("onground")) or rec.get("groundspeed") is None or rec.get("track") is None
        if not needed:
            last_track = rec.get("track")
            continue
        while recs[lo]["timestamp"] / 1000.0 < t - SPEED_WINDOW_S:
            lo += 1
        hi = max(hi, i)
        while hi + 1 < n and recs[hi + 1]["timestamp"] / 1000.0 <= t + SPEED_WINDOW_S:
            hi += 1
        a, b = recs[lo], recs[hi]
        dt = (b["timestamp"] - a["timestamp"]) / 1000.0
        d, brg = metres_and_bearing(a["latitude"], a["longitude"], b["latitude"], b["longitude"])
        rec["groundspeed"] = d / dt * 3600.0 / 1852.0 if dt > 0 else 0.0
        if d >= 5.0:
            rec["track"] = brg
        elif last_track is not None:
            rec["track"] = last_track
        last_track = rec.get("track")


def traffic_line(rec, type_code):
    fields = [""] * 29
    on_ground = bool(rec.get("onground"))
    altitude = 0.0 if on_ground else number(rec.get("altitude"))
    track = number(rec.get("track"))
    fields[0] = "RTTFC"
    fields[1] = str(int(rec["icao24"], 16))
    fields[2] = f"{float(rec['latitude']):.6f}"
    fields[3] = f"{float(rec['longitude']):.6f}"
    fields[4] = f"{altitude:.0f}"
    fields[5] = "0" if on_ground else f"{number(rec.get('vertical_rate')):.0f}"
    fields[6] = "1" if on_ground else "0"
    fields[7] = f"{track:.1f}" if rec.get("track") is not None else ""
    fields[8] = f"{number(rec.get('groundspeed')):.1f}"
    callsign = (rec.get("callsign") or "").strip()
    fields[9] = callsign or "null"
    fields[10] = type_code
    fields[11] = "null"
    fields[12] = "null"
    fields[13] = "null"
    fields[14] = f"{rec['timestamp'] / 1000.0:.2f}"  # replaced by the time of replay
    fields[17] = "adsb_icao"
    fields[20] = "-1"
    fields[23] = "0"
    fields[25] = f"{track:.1f}" if rec.get("track") is not None else "-1"
    fields[28] = "A3"
    return ",".join(fields)


def convert(records, stagger, type_code):
    flights = {}
    for rec in records:
        if rec.get("latitude") is None or rec.get("longitude") is None or not rec.get("icao24"):
            continue
        day = int(rec["timestamp"] // 86_400_000)
        key = (rec["icao24"], (rec.get("callsign") or "").strip(), day)
        flights.setdefault(key, []).append(rec)
    out = []
    ordered = sorted(flights.items(), key=lambda kv: min(r["timestamp"] for r in kv[1]))
    for n, (_, recs) in enumerate(ordered):
        recs.sort(key=lambda r: r["timestamp"])
        derive_velocities(recs)
        t0 = recs[0]["timestamp"]
        for rec in recs:
            offset = n * stagger + (rec["timestamp"] - t0) / 1000.0
            out.append((offset, traffic_line(rec, type_code)))
    out.sort(key=lambda item: item[0])
    return out, len(ordered)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("input")
    parser.add_argument("output")
    parser.add_argument("--stagger", type=float, default=60.0, help="seconds between flight starts (60)")
    parser.add_argument("--type", default="A320", help="type designator for every flight (A320)")
    args = parser.parse_args(argv)
    try:
        lines, flights = convert(load_records(args.input), args.stagger, args.type)
    except (OSError, ValueError, KeyError, TypeError) as e:
        print(f"trajectory_convert: {e}", file=sys.stderr)
        return 1
    with open(args.output, "w", encoding="utf-8", newline="\n") as f:
        f.write(f"# converted from {args.input.split('/')[-1]}: {flights} flights, {len(lines)} lines\n")
        for offset, line in lines:
            f.write(f"{offset:.1f}\t{line}\n")
    print(f"trajectory_convert: {flights} flights, {len(lines)} lines")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
