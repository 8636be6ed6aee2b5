#!/usr/bin/env python3
"""Builds dbase.xml, airports.xml and runways.csv from the public raw data.

Usage: build_data.py <raw-data-folder> <output-folder>

The raw data folder is the one described by its SOURCES.md (ourairports/,
vrs-standing-data/, faa-acd/, xpmp2/, doc8643com-scrape/, dump1090-mutability-db/).
Writes dbase.xml, airports.xml, aig-regcodes.xml and runways.csv.
Same inputs give byte-identical outputs: every list is sorted and every
number formatted explicitly. The rules that turn raw facts into categories,
wingspans and cargo flags live in rules.py so they can be reviewed on their own.
"""
import collections
import csv
import gzip
import io
import json
import math
import os
import sys
import tarfile
from xml.sax.saxutils import quoteattr

import rules

csv.field_size_limit(10_000_000)


def open_text(path):
    if path.endswith(".gz"):
        return io.TextIOWrapper(gzip.open(path), encoding="utf-8-sig", newline="")
    return open(path, encoding="utf-8-sig", newline="")


def read_csv(path):
    with open_text(path) as f:
        return list(csv.DictReader(f))


def is_code(text, length, letters_only=False):
    if len(text) != length:
        return False
    allowed = str.isalpha if letters_only else str.isalnum
    return all(c.isascii() and allowed(c) and (c.isdigit() or c.isupper()) for c in text)


# ---------------------------------------------------------------- airports

def runway_elevations(runways):
    """Mean threshold elevation per airport ident, for airports without one."""
    sums = collections.defaultdict(list)
    for r in runways:
        for key in ("le_elevation_ft", "he_elevation_ft"):
            if r[key].strip():
                sums[r["airport_ident"]].append(float(r[key]))
    return {ident: sum(v) / len(v) for ident, v in sums.items()}


def select_airports(raw, runways):
    rows = read_csv(os.path.join(raw, "ourairports", "airports.csv.gz"))
    fallback_elevation = runway_elevations(runways)
    chosen = {}   # icao -> (priority, row); icao_code beats gps_code
    for row in rows:
        if row["type"] == "closed":
            continue
        icao = row["icao_code"].strip()
        priority = 0
        if not is_code(icao, 4):
            icao = row["gps_code"].strip()
            priority = 1
            if not is_code(icao, 4, letters_only=True):
                continue
        if icao in chosen and chosen[icao][0] <= priority:
            continue
        chosen[icao] = (priority, row)

    airports = []
    for icao, (_, row) in chosen.items():
        if not row["latitude_deg"] or not row["longitude_deg"]:
            continue
        elevation = row["elevation_ft"].strip()
        if elevation:
            elevation = float(elevation)
        elif row["ident"] in fallback_elevation:
            elevation = fallback_elevation[row["ident"]]
        else:
            continue
        iata = row["iata_code"].strip()
        airports.append({
            "icao": icao,
            "ident": row["ident"],
            "type": row["type"],
            "iata": iata if is_code(iata, 3) else "",
            "lat": float(row["latitude_deg"]),
            "lon": float(row["longitude_deg"]),
            "elevation": elevation,
        })
    airports.sort(key=lambda a: a["icao"])
    return airports


def write_airports(airports, path):
    # No public-domain source gives stand counts, and the program does not use
    # them: every airport says 0, so the database owes nothing to a share-alike
    # licence.
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write('<?xml version="1.0" encoding="utf-8"?>\n<root>\n<airports>\n')
        for a in airports:
            iata = f' i="{a["iata"]}"' if a["iata"] else ""
            f.write(f'<ap c="{a["icao"]}"{iata} la="{a["lat"]:.6f}" lo="{a["lon"]:.6f}" '
                    f'a="{round(a["elevation"])}" s="0"/>\n')
        f.write("</airports>\n</root>\n")


HARD_SURFACES = ("ASP", "CON", "PEM", "BIT", "TAR", "ASF", "MAC", "PAV", "BET")


def bearing(lat1, lon1, lat2, lon2):
    p1, p2 = math.radians(lat1), math.radians(lat2)
    dl = math.radians(lon2 - lon1)
    y = math.sin(dl) * math.cos(p2)
    x = math.cos(p1) * math.sin(p2) - math.sin(p1) * math.cos(p2) * math.cos(dl)
    return (math.degrees(math.atan2(y, x)) + 360.0) % 360.0


def write_runways(airports, runways, path):
    by_ident = {a["ident"]: a for a in airports if a["type"] in ("large_airport", "medium_airport")}
    lines = []
    for r in runways:
        airport = by_ident.get(r["airport_ident"])
        if not airport or r["closed"] == "1":
            continue
        if not r["surface"].upper().startswith(HARD_SURFACES):
            continue
        coords = [r[k].strip() for k in ("le_latitude_deg", "le_longitude_deg", "he_latitude_deg", "he_longitude_deg")]
        if not all(coords) or not r["le_ident"] or not r["he_ident"] or not r["length_ft"]:
            continue
        lat1, lon1, lat2, lon2 = map(float, coords)
        heading = float(r["le_heading_degT"]) if r["le_heading_degT"].strip() else bearing(lat1, lon1, lat2, lon2)
        elevation = r["le_elevation_ft"].strip()
        elevation = float(elevation) if elevation else airport["elevation"]
        lines.append((airport["icao"], r["le_ident"], r["he_ident"], lat1, lon1, lat2, lon2, heading,
                      int(float(r["length_ft"])), round(elevation)))
    lines.sort()
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write("icao,le_ident,he_ident,le_lat,le_lon,he_lat,he_lon,le_heading_true,length_ft,elevation_ft\n")
        for l in lines:
            f.write(f"{l[0]},{l[1]},{l[2]},{l[3]:.6f},{l[4]:.6f},{l[5]:.6f},{l[6]:.6f},{l[7]:.1f},{l[8]},{l[9]}\n")
    return len(lines)


# ---------------------------------------------------------------- aircraft types

def read_types(raw):
    """designator -> {descriptions: Counter, wtc: Counter, names: set}"""
    types = collections.defaultdict(lambda: {"desc": collections.Counter(), "wtc": collections.Counter(),
                                             "names": set(), "doc": False})
    with gzip.open(os.path.join(raw, "xpmp2", "Doc8643.txt.gz"), "rt", encoding="utf-8") as f:
        for line in f:
            fields = line.rstrip("\r\n").split("\t")
            if len(fields) < 5:
                continue
            maker, model, code, desc, wtc = (x.strip() for x in fields[:5])
            if not rules.is_designator(code):
                continue
            t = types[code]
            t["doc"] = True
            if desc != "-":
                t["desc"][desc] += 1
            if wtc != "-":
                t["wtc"][wtc] += 1
            t["names"].add(f"{maker} {model}")
    for row in read_csv(os.path.join(raw, "vrs-standing-data", "model-types.csv")):
        code = row["ICAO"].strip()
        if not rules.is_designator(code):
            continue
        t = types[code]
        t["names"].add(f'{row["Manufacturer"]} {row["Model"]}')
        if not t["doc"]:
            species, engines, engine_type = row["SpeciesCode"], row["Engines"], row["EngineTypeCode"]
            if species and engines and engine_type:
                t["desc"][f"{species}{engines}{engine_type}"] += 1
            if row["WakeTurbulenceCode"]:
                t["wtc"][row["WakeTurbulenceCode"]] += 1
    return types


FAA_ENGINES = {"Jet": "J", "Turboprop": "T", "Piston": "P", "Turboshaft": "T"}
FAA_KINDS = {"Fixed-wing": "L", "Amphibian": "A", "Tiltrotor": "T"}
FAA_WTC = {"Light": "L", "Medium": "M", "Heavy": "H", "Super": "J"}


def faa_wingspans(raw, types):
    """Wingspans in metres; also fills description and WTC of designators only the FAA lists."""
    spans = {}
    for row in read_csv(os.path.join(raw, "faa-acd", "faa_acd_fy24.csv.gz")):
        code = row["ICAO_Code"].strip()
        if rules.is_designator(code) and code not in types:
            t = types[code]
            t["names"].add(f'{row["Manufacturer"]} {row["Model_FAA"]}')
            desc = (FAA_KINDS.get(row["Class"], "") + row["Num_Engines"].strip()
                    + FAA_ENGINES.get(row["Physical_Class_Engine"], ""))
            if len(desc) == 3:
                t["desc"][desc] += 1
            if row["ICAO_WTC"] in FAA_WTC:
                t["wtc"][FAA_WTC[row["ICAO_WTC"]]] += 1
        with_winglets = row["Wingspan_ft_with_winglets_sharklets"].replace(",", "").strip()
        without = row["Wingspan_ft_without_winglets_sharklets"].replace(",", "").strip()
        value = with_winglets or without
        try:
            feet = float(value)
        except ValueError:
            continue
        if rules.is_designator(code) and feet > 0:
            spans[code] = round(feet * 0.3048, 2)
    return spans


def doc8643com_wingspans(raw):
    """Wingspans in metres from the doc8643.com type pages ("-" or empty: none)."""
    spans = {}
    for row in read_csv(os.path.join(raw, "doc8643com-scrape", "icao_types_doc8643com.csv.gz")):
        code = row["ICAO Code"].strip()
        try:
            metres = float(row["Wing Span(m)"])
        except ValueError:
            continue
        if rules.is_designator(code) and metres > 0:
            spans[code] = metres
    return spans


def read_similar_groups(raw):
    groups = []
    with open(os.path.join(raw, "xpmp2", "related.txt"), encoding="utf-8") as f:
        for line in f:
            line = line.split(";")[0].split()
            if len(line) >= 2:
                groups.append(sorted(line))
    return groups


# ---------------------------------------------------------------- airlines and registrations

def read_airlines(raw):
    """ICAO airline codes and names of the CC0 VRS list, and the program's own
    pseudo airlines: ZZZ (generic liveries) and PVT (private aircraft)."""
    names = collections.defaultdict(set)
    for row in read_csv(os.path.join(raw, "vrs-standing-data", "airlines.csv")):
        code = row["ICAO"].strip()
        if is_code(code, 3, letters_only=True):
            names[code].add(row["Name"])
    names["ZZZ"].add("generic livery")
    names["PVT"].add("private aircraft")
    return names


def dump1090_registrations(raw):
    """Registration -> type designator from the dump1090 aircraft database."""
    found = {}
    with tarfile.open(os.path.join(raw, "dump1090-mutability-db", "db.tar.xz")) as tar:
        for member in sorted(tar.getmembers(), key=lambda m: m.name):
            if not member.isfile() or not member.name.endswith(".json"):
                continue
            data = json.load(tar.extractfile(member))
            for key in sorted(data):
                entry = data[key]
                if key == "children" or not isinstance(entry, dict):
                    continue
                reg, model = entry.get("r", "").strip(), entry.get("t", "").strip()
                if reg and rules.is_designator(model) and reg not in found:
                    found[reg] = model
    return found


def read_registrations(raw, models, airlines, cargo_operators):
    """VRS records (airline, type, role) first; dump1090 adds registrations
    with their type only. A record without an airline carries no role."""
    records = []
    for row in read_csv(os.path.join(raw, "vrs-standing-data", "aircraft.csv.gz")):
        reg = row["Registration"].strip()
        model = row["ModelICAO"].strip()
        if not reg or not model:
            continue
        airline = row["AirlineCode"].strip()
        if airline not in airlines:
            airline = ""
        cargo = airline in cargo_operators or rules.is_freighter_model(row["Model"])
        records.append((reg, airline, model, airline, cargo))
    known = {r[0] for r in records}
    for reg, model in dump1090_registrations(raw).items():
        if reg not in known and model in models:
            records.append((reg, "", model, "", False))
    records.sort()
    return records


# ---------------------------------------------------------------- dbase.xml

def list_attr(values):
    return quoteattr(",".join(values))


def chunks(values, size):
    values = list(values)
    for i in range(0, len(values), size):
        yield values[i:i + size]


def write_dbase(path, models, categories, cargo_types, wingspans, similar, airlines, cargo_operators, records, fixes):
    out = []
    w = out.append
    w('<?xml version="1.0" encoding="utf-8"?>\n<root>\n')

    def list_section(section, element, attribute, values, size=50):
        w(f"<{section}>\n")
        for part in chunks(sorted(values), size):
            w(f"<{element} {attribute}={list_attr(part)}/>\n")
        w(f"</{section}>\n")

    list_section("aircrafts", "aircraft", "types", models)
    list_section("cargo_types", "cargo_type", "types", cargo_types)
    for section, element, name in (("heavy", "hvy", "Heavy"), ("large", "lar", "Large"), ("buzjet", "bzj", "Buzjets"),
                                   ("high_performance", "hpf", "HighPerf"), ("rotorcraft", "rot", "Rotorcraft")):
        list_section(section, element, "types", [m for m in models if categories[m] == name])
    w("<similar_types>\n")
    for group in similar:
        w(f"<similar types={list_attr(group)}/>\n")
    w("</similar_types>\n")
    list_section("ICAO_airlines", "ICAO", "codes", airlines)
    list_section("cargo_operators", "ICAO", "codes", cargo_operators)
    w("<publishers>\n")
    for group in rules.PUBLISHERS:
        w(f"<pub names={list_attr(group)}/>\n")
    w("</publishers>\n<wingspans>\n")
    for code in sorted(wingspans):
        estimated = ' estimated="true"' if wingspans[code][1] == "estimated" else ""
        w(f'<wingspan type={quoteattr(code)} meters="{wingspans[code][0]:.2f}"{estimated}/>\n')
    w("</wingspans>\n<fixes>\n")
    for wrong, right in sorted(fixes.items()):
        w(f"<fx wro={quoteattr(wrong)} cor={quoteattr(right)}/>\n")
    w("</fixes>\n<simaddonsP3D>\n")
    w(f"<simaddonP3D arpts={list_attr(sorted(rules.SIM_ADDON_AIRPORTS))}/>\n")
    w("</simaddonsP3D>\n<thirdpartiesP3D>\n")
    for publisher, airports in rules.THIRD_PARTY_AIRPORTS:
        w(f"<thirdpartieP3D pub={quoteattr(publisher)} arpts={list_attr(airports)}/>\n")
    w("</thirdpartiesP3D>\n<dbase>\n")
    for reg, airline, model, operator, cargo in records:
        w(f"<d r={quoteattr(reg)} a={quoteattr(airline)} m={quoteattr(model)} o={quoteattr(operator)} "
          f'c="{"true" if cargo else "false"}"/>\n')
    w("</dbase>\n</root>\n")
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write("".join(out))


def write_fleet_regcodes(path, records):
    """The shipped registration codes: no title list of its own (titles differ
    from one installation to the next) but the real fleets, registration to
    airline and type, which the program binds to installed liveries whose
    titles carry the registration."""
    fleet = [(reg, airline, model) for reg, airline, model, _, _ in records if airline and len(reg) >= 4
             and any(c.isalpha() for c in reg)]
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write('<?xml version="1.0" encoding="utf-8"?>\n<root>\n<aig>\n</aig>\n<fleet>\n')
        for reg, airline, model in fleet:
            f.write(f"<f r={quoteattr(reg)} a={quoteattr(airline)} m={quoteattr(model)}/>\n")
        f.write("</fleet>\n</root>\n")
    return len(fleet)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    raw, out = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)

    runways = read_csv(os.path.join(raw, "ourairports", "runways.csv.gz"))
    airports = select_airports(raw, runways)
    write_airports(airports, os.path.join(out, "airports.xml"))
    runway_count = write_runways(airports, runways, os.path.join(out, "runways.csv"))

    types = read_types(raw)
    faa = faa_wingspans(raw, types)
    pages = doc8643com_wingspans(raw)
    models = sorted(types)
    categories, wingspans = {}, {}
    for code in models:
        t = types[code]
        desc = t["desc"].most_common(1)[0][0] if t["desc"] else ""
        wtc = t["wtc"].most_common(1)[0][0] if t["wtc"] else ""
        categories[code] = rules.category(code, desc, wtc, t["names"])
        if code in faa:
            wingspans[code] = (faa[code], "FAA")
        elif code in pages:
            wingspans[code] = (pages[code], "doc8643.com")
        elif code in rules.HAND_SPANS:
            wingspans[code] = (rules.HAND_SPANS[code], "hand")
        else:
            wingspans[code] = (rules.default_wingspan(desc, wtc), "estimated")
    cargo_types = sorted(c for c in models if c in rules.CARGO_TYPES)

    airline_names = read_airlines(raw)
    airlines = sorted(airline_names)
    cargo_operators = sorted(rules.cargo_operators(airline_names))
    records = read_registrations(raw, set(models), set(airlines), set(cargo_operators))
    seen, unique = set(), []
    for r in records:
        if r[0] not in seen:
            seen.add(r[0])
            unique.append(r)

    # A fix must name a known type and must not rename one.
    fixes = {w: r for w, r in rules.FIXES.items() if r in types and w not in types}
    for wrong in sorted(set(rules.FIXES) - set(fixes)):
        print(f"fix {wrong} -> {rules.FIXES[wrong]} left out")
    write_dbase(os.path.join(out, "dbase.xml"), models, categories, cargo_types, wingspans,
                read_similar_groups(raw), airlines, cargo_operators, unique, fixes)
    fleet = write_fleet_regcodes(os.path.join(out, "aig-regcodes.xml"), unique)

    counts = collections.Counter(categories.values())
    print(f"airports {len(airports)}, runways {runway_count}")
    print(f"models {len(models)}: " + ", ".join(f"{k} {counts[k]}" for k in sorted(counts)))
    sources = collections.Counter(v[1] for v in wingspans.values())
    print("wingspans " + ", ".join(f"{k} {sources[k]}" for k in sorted(sources)))
    print(f"airlines {len(airlines)}, cargo operators {len(cargo_operators)}, registrations {len(unique)} "
          f"({sum(1 for r in unique if r[1])} with an airline), fleet regcodes {fleet}")


if __name__ == "__main__":
    main()
