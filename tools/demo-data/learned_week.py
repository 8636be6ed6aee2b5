#!/usr/bin/env python3
"""Writes a learned airport file holding a made-up week of traffic.

Usage: learned_week.py <airport-file> <learned-file> [--seed N] [--version V]

Every stand of the airport file (helipads too) gets, for each day of the
week, one to three uses by aircraft that fit it: a type by the stand's
radius, an airline, a callsign and a registration, each parked for a block of
half-hours. It stands for the traffic the program would have learned after a
week at the airport: the demo and the tests start from it so that static
parking has something to place. Same seed, same file.
"""
import argparse
import random
import xml.etree.ElementTree as ET
from xml.sax.saxutils import quoteattr

AIRLINES = ["SWR", "EDW", "DLH", "AUA", "BAW", "AFR", "KLM", "EZY", "THY", "SAS", "IBE", "TAP"]
LONG_HAUL = ["SWR", "UAE", "QTR", "SIA", "UAL", "DAL", "THA", "CCA"]
# (largest half span in metres, types)
TYPES = [
    (10.5, ["C56X", "E55P", "C25A"]),
    (15.5, ["CRJ9", "E190", "DH8D", "BCS3"]),
    (19.0, ["A320", "A319", "A321", "B738", "A20N", "B38M"]),
    (40.0, ["A333", "B77W", "B789", "A359", "A343"]),
]
HELI_TYPES = ["EC35", "EC45", "A109"]
REG_PREFIX = {"SWR": "HB-J", "EDW": "HB-J", "DLH": "D-A", "AUA": "OE-L", "BAW": "G-E", "AFR": "F-G",
              "KLM": "PH-B", "EZY": "G-E", "THY": "TC-J", "SAS": "SE-R", "IBE": "EC-M", "TAP": "CS-T",
              "UAE": "A6-E", "QTR": "A7-B", "SIA": "9V-S", "UAL": "N7", "DAL": "N8", "THA": "HS-T", "CCA": "B-"}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("airport_file")
    ap.add_argument("learned_file")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--version", default="11.11.3")
    a = ap.parse_args()
    rng = random.Random(a.seed)
    root = ET.parse(a.airport_file).getroot()
    params = {p.get("name"): p.get("value") for p in root.iter("parameter")}
    out = ['<?xml version="1.0" encoding="UTF-8"?>', "<root>", "  <parameters>"]
    for name in ("airport_name", "publisher", "handmade", "altitude", "num_parkpos", "Qf_real", "Qf_soft",
                 "BGLpath"):
        value = params.get(name, "0")
        if name == "Qf_real":
            value = "100"
        out.append("    <parameter name=%s value=%s />" % (quoteattr(name), quoteattr(value or "")))
    out.append('    <parameter name="RT_traffic_week" value="336" />')
    out.append('    <parameter name="PROGRAM_VERSION" value=%s />' % quoteattr(a.version))
    out.append("  </parameters>")
    out.append("  <parkpositions>")
    for pos in root.iter("parkpos"):
        attrs = " ".join("%s=%s" % (k, quoteattr(v)) for k, v in pos.attrib.items())
        out.append("    <parkpos %s>" % attrs)
        radius = float(pos.get("radius", "20"))
        heli = pos.get("heli") == "1"
        for day in range(1, 8):
            for _ in range(rng.randint(1, 3)):
                if heli:
                    airline, typ = "", rng.choice(HELI_TYPES)
                else:
                    types = next(t for r, t in TYPES if radius <= r or r == TYPES[-1][0])
                    typ = rng.choice(types)
                    airline = rng.choice(LONG_HAUL if types is TYPES[-1][1] else AIRLINES)
                number = rng.randint(10, 1999)
                cs = "%s%d" % (airline, number) if airline else "HB-Z%s" % "".join(rng.choice("ABCDEFGH") for _ in range(2))
                prefix = REG_PREFIX.get(airline, "HB-")
                reg = prefix + "".join(rng.choice("ABCDEFGHJKLMNPQRSTUVWXYZ") for _ in range(max(2, 6 - len(prefix))))
                start = rng.randint(0, 44)
                end = min(47, start + rng.randint(2, 12))
                out.append("      <opt airl=%s type=%s reg=%s cs=%s day=\"%d\" hh=\"%d:%d\" />"
                           % (quoteattr(airline), quoteattr(typ), quoteattr(reg), quoteattr(cs), day, start, end))
        out.append("    </parkpos>")
    out.append("  </parkpositions>")
    out.append("</root>")
    with open(a.learned_file, "w", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
