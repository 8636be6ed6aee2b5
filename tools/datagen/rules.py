"""Hand-reviewed rules and lists that turn raw facts into the reference data.

Everything that is a judgement rather than a copied fact lives here, so a
reviewer can read the whole of it in one sitting.
"""
import re


def is_designator(code):
    """ICAO Doc 8643 type designators: 2-4 upper-case letters or digits,
    starting with a letter. ZZZZ means "no designator assigned" and is not a type."""
    return (2 <= len(code) <= 4 and code[0].isalpha() and code.isascii() and code.isalnum()
            and code == code.upper() and code != "ZZZZ")


# ---------------------------------------------------------------- categories
#
# Rule, applied in this order to the designator's description code (e.g. L2J:
# landplane, 2 engines, jet) and wake turbulence category (WTC):
#   1. Rotorcraft: description H (helicopter) or T (tilt-rotor).
#   2. Heavy:      WTC H or J.
#   3. HighPerf:   listed in MILITARY_JETS (military fighters, attack aircraft
#                  and jet trainers; the list was drawn from the jets whose
#                  Doc 8643 names are military and reviewed by hand).
#   4. Buzjets:    other jets with WTC L or L/M (all of them business or very
#                  light jets), and WTC M jets most of whose manufacturer/model
#                  names are business-jet names (BIZJET_NAMES).
#   5. Large:      other WTC M jets (airliners), and WTC M turboprops and
#                  pistons with two or more engines (ATR, Dash 8, Saab 340, DC-3...).
#   6. Light:      everything else.

MILITARY_JETS = {
    "A10", "A3", "A37", "A4", "A6", "A7", "AJET", "AMX", "AT3", "BT7", "BUC", "C101", "CL41", "EUFI",
    "F1", "F104", "F111", "F117", "F14", "F15", "F16", "F18H", "F18S", "F2", "F22", "F35",
    "F4", "F5", "F8", "F86", "FC1", "GNAT", "HAR", "HAWK", "HT16", "HT36", "HUNT", "IA63", "J10", "J8B",
    "JAGR", "K50", "K8", "KF21", "L15", "L159", "L39", "LTNG", "M326", "M339", "M345", "M346", "MG15",
    "MG17", "MG19", "MG21", "MG23", "MG25", "MG29", "MG31", "MG44", "MIR2", "MIRA", "MRF1", "MT2", "Q5",
    "RFAL", "S37", "SATA", "SB35", "SB37", "SB39", "SHAW", "SSAB", "SU17", "SU24", "SU25", "SU27",
    "SU57", "SU7", "T2", "T33", "T37", "T38", "T4", "TOR", "TZRV", "VF35", "YK30", "YK130",
    # WTC L jets that would otherwise count as business jets, and WTC M
    # military jets that would otherwise count as airliners (second review).
    # Third review, against the Doc 8643 names of every code here: all are
    # military; F100 (Fokker 100) and VF14 (VFW-Fokker 614) are airliners and
    # stay out, whatever their designators look like.
    "C22J", "FOUG", "G91", "JPRO", "L29", "L59", "ME62", "MS76", "S211", "SB05", "STRK", "T1", "TS11",
    "VAMP", "CNBR", "F106", "F18", "F9F", "I22", "IL28", "J20", "J8A", "JH7", "JL9", "KAAN", "KFIR",
    "LCA", "SR71", "SU15", "T22M", "T50S", "TU22", "VULC", "X29", "X32", "YK28", "YK38",
}

BIZJET_NAMES = re.compile(
    r"citation|learjet|\blear\b|falcon|mystere|gulfstream|challenger|global (express|[0-9])|hawker|hs-125|"
    r"bae 125|\b125-|legacy|lineage|praetor|phenom|sabreliner|sabre [0-9]|westwind|astra|galaxy|jetstar|"
    r"premier|beechjet|jayhawk|diamond|horizon|sovereign|latitude|longitude|hemisphere|corvette|hansa|"
    r"jet commander|commodore jet|pc-24|eclipse|honda|nextant|princess", re.IGNORECASE)


def category(code, description, wtc, names):
    kind = description[:1]
    engines = description[1:2]
    engine_type = description[2:3]
    if kind in ("H", "T"):
        return "Rotorcraft"
    if wtc in ("H", "J"):
        return "Heavy"
    if engine_type == "J":
        if code in MILITARY_JETS:
            return "HighPerf"
        if wtc in ("L", "L/M"):
            return "Buzjets"
        business = sum(1 for n in names if BIZJET_NAMES.search(n))
        if names and business * 2 > len(names):
            return "Buzjets"
        return "Large" if wtc in ("M", "M/H") else "Light"
    if wtc in ("M", "M/H") and engine_type in ("T", "P") and engines.isdigit() and int(engines) >= 2:
        return "Large"
    return "Light"


# ---------------------------------------------------------------- wingspans
#
# Wingspans come from the FAA Aircraft Characteristics Database, then from the
# doc8643.com type pages, then from HAND_SPANS (published figures for a few
# types neither gives). Every other type gets a default wingspan in metres by
# description and wake category. These are estimates (typical spans of the
# class), marked as such in the data, used only to size stands and collision tests.

HAND_SPANS = {
    "CONC": 25.6,   # Concorde
}

DEFAULT_SPANS = {
    # (kind, engine type, wtc) -> metres; "*" matches anything
    ("H", "*", "L"): 11.0, ("H", "*", "L/M"): 14.0, ("H", "*", "M"): 17.0, ("H", "*", "H"): 26.0,
    ("T", "*", "*"): 18.0,
    ("G", "*", "*"): 8.0,
    ("*", "J", "L"): 14.0, ("*", "J", "L/M"): 17.0, ("*", "J", "M"): 30.0, ("*", "J", "H"): 55.0,
    ("*", "J", "J"): 80.0,
    ("*", "T", "L"): 15.0, ("*", "T", "L/M"): 18.0, ("*", "T", "M"): 27.0, ("*", "T", "H"): 45.0,
    ("*", "P", "L"): 11.0, ("*", "P", "L/M"): 17.0, ("*", "P", "M"): 29.0, ("*", "P", "H"): 43.0,
    ("*", "*", "M"): 25.0, ("*", "*", "H"): 50.0,
}


def default_wingspan(description, wtc):
    kind, engine_type = description[:1], description[2:3]
    if wtc == "M/H":
        wtc = "M"
    for key in ((kind, engine_type, wtc), (kind, "*", wtc), (kind, "*", "*"), ("*", engine_type, wtc),
                ("*", "*", wtc)):
        if key in DEFAULT_SPANS:
            return DEFAULT_SPANS[key]
    return 11.0  # light aircraft, gliders, balloons, unknown


# ---------------------------------------------------------------- cargo

# Designators flown (almost) only as freighters.
CARGO_TYPES = {
    "A124", "A225", "A337", "A3ST", "A400", "AN12", "AN22", "AN26", "AN32", "AN72", "AN74", "BLCF",
    "C130", "C160", "C17", "C2", "C27J", "C5", "C5M", "CL44", "CN35", "GUPY", "IL76", "L100", "SGUP",
    "Y8", "Y20",
}

# Airlines whose names carry a freight word (also in Spanish/Portuguese and
# Turkish spelling).
CARGO_WORDS = re.compile(r"\bcargo|\bcarga|\bkargo|freight|\bparcel|airlift", re.IGNORECASE)

# Freight airlines and integrators whose names carry no freight word, reviewed
# by hand: each is an operator that flies (almost) only freighters.
CARGO_OPERATORS_BY_HAND = {
    "ABW", "ABX", "AJT", "ATN", "BCS", "BOX", "CKS", "CLX", "DAE", "DHK", "DHX", "FDX", "GEC", "GTI",
    "MPH", "NCA", "NPT", "PAC", "SWN", "TAY", "UPS", "WGN", "CAO", "CKK", "SQC", "LCO", "MSX",
    # second review: SF Airlines, Air Hong Kong, China Postal, ASL Ireland, MNG,
    # Silk Way West, DHL Air Austria, Cargolux Italia, Volga-Dnepr, Antonov
    # Airlines, Silk Way Airlines, West Atlantic, Ameriflight, Kalitta Charters
    "CSS", "AHK", "CYZ", "ABR", "MNB", "AZG", "DHA", "ICV", "VDA", "ADB", "AZQ", "SWT", "AMF", "KFS",
}

# Names matched by the freight words that are not freight airlines, checked by
# hand: military airlift units, schools, charities, a drone operator, an oil
# company; and passenger airlines that an older name or another source's
# callsign made look like freight airlines (FlySafair, Air Freight NZ's code
# now flown as a passenger operator, TAC).
NOT_CARGO_BY_HAND = {"AFZ", "BRK", "EFT", "GSP", "HRF", "JPA", "PEC", "PLZ", "SAM", "SCL", "TNG", "TSR", "TTF",
                     "SFR", "AFN", "TAC"}


def cargo_operators(airline_names):
    result = set()
    for code, names in airline_names.items():
        if code in NOT_CARGO_BY_HAND:
            continue
        if code in CARGO_OPERATORS_BY_HAND or any(CARGO_WORDS.search(n) for n in names if n):
            result.add(code)
    return result


FREIGHTER_MODEL = re.compile(r"freighter|\d+F\b|-\d*F\b|\bF\b|BCF|BDSF|\bSF\b|\bERF\b|\bLRF\b|\bPCF\b|\bP2F\b",
                             re.IGNORECASE)


def is_freighter_model(model_name):
    return bool(FREIGHTER_MODEL.search(model_name))


# ---------------------------------------------------------------- type code fixes
#
# The program applies fixes to the atc_model value of aircraft.cfg files (the
# scan upper-cases and trims it first). Publishers write family names there
# rather than ICAO designators; each family goes to the variant most of its
# liveries show (the most built one in airline service). Codes that are
# designators themselves (B737 is the 737-700, A320, MD11, ...) need no fix.
ATC_MODEL_FIXES = {
    # Boeing
    "B707": "B703", "B717": "B712", "B727": "B722", "B747": "B744", "B747-400": "B744", "B747-8": "B748",
    "B757": "B752", "B767": "B763", "B777": "B77W", "B777-300ER": "B77W", "B787": "B789",
    "B737-700": "B737", "B737-800": "B738", "B737-900": "B739", "B737MAX": "B38M", "B737MAX8": "B38M",
    "B7M8": "B38M",
    # Airbus
    "A220": "BCS3", "CS100": "BCS1", "CS300": "BCS3", "A300": "A306", "A330": "A333", "A340": "A343",
    "A350": "A359", "A380": "A388", "A319NEO": "A19N", "A320NEO": "A20N", "A321NEO": "A21N",
    "A330NEO": "A339", "A320-200": "A320",
    # McDonnell Douglas
    "MD80": "MD82", "MD-80": "MD82", "MD-81": "MD81", "MD-82": "MD82", "MD-83": "MD83", "MD-87": "MD87",
    "MD-88": "MD88", "MD-90": "MD90", "MD-11": "MD11", "DC-10": "DC10", "DC9": "DC93", "DC-9": "DC93",
    "DC8": "DC86", "DC-8": "DC86", "DC-3": "DC3",
    # regional jets and turboprops
    "E175": "E75L", "ERJ175": "E75L", "ERJ170": "E170", "ERJ190": "E190", "ERJ195": "E195",
    "ERJ135": "E135", "ERJ145": "E145", "ERJ-145": "E145", "EMB145": "E145",
    "CRJ": "CRJ7", "CRJ100": "CRJ1", "CRJ200": "CRJ2", "CRJ700": "CRJ7", "CRJ900": "CRJ9",
    "CRJ1000": "CRJX", "DHC8": "DH8D", "DH8": "DH8D", "DASH8": "DH8D", "Q400": "DH8D", "Q300": "DH8C",
    "ATR": "AT76", "ATR72": "AT76", "ATR-72": "AT76", "ATR42": "AT45", "ATR-42": "AT45",
    "BAE146": "B462", "B146": "B462", "RJ100": "RJ1H", "SSJ100": "SU95", "RRJ95": "SU95", "ARJ21": "AJ27",
    "FOKKER100": "F100", "FOKKER70": "F70", "FOKKER50": "F50",
    # Soviet and Russian types
    "TU154": "T154", "TU134": "T134", "TU204": "T204", "YAK42": "YK42", "AN124": "A124", "AN225": "A225",
    "CONCORDE": "CONC",
}

# IATA type codes, for a package that put one in atc_model.
IATA_FIXES = {
    "319": "A319", "320": "A320", "321": "A321", "318": "A318", "32N": "A20N", "32Q": "A21N", "31N": "A19N",
    "332": "A332", "333": "A333", "339": "A339", "343": "A343", "346": "A346", "359": "A359", "351": "A35K",
    "388": "A388", "221": "BCS1", "223": "BCS3",
    "733": "B733", "734": "B734", "735": "B735", "736": "B736", "73G": "B737", "738": "B738", "739": "B739",
    "7M8": "B38M", "7M9": "B39M", "7M7": "B37M", "744": "B744", "748": "B748", "752": "B752", "753": "B753",
    "763": "B763", "764": "B764", "772": "B772", "773": "B773", "77W": "B77W", "77L": "B77L",
    "788": "B788", "789": "B789", "781": "B78X",
    "E70": "E170", "E75": "E75L", "E90": "E190", "E95": "E195", "E7W": "E75L", "295": "E295", "290": "E290",
    "CR2": "CRJ2", "CR7": "CRJ7", "CR9": "CRJ9", "CRK": "CRJX", "ER4": "E145", "ERD": "E135",
    "AT7": "AT72", "AT5": "AT45", "AT4": "AT43", "DH4": "DH8D", "DH3": "DH8C", "DH1": "DH8A",
    "SF3": "SF34", "SU9": "SU95", "100": "F100", "AR8": "RJ85", "ARJ": "RJ1H",
    "M80": "MD82", "M83": "MD83", "M88": "MD88", "M90": "MD90", "M11": "MD11", "D10": "DC10",
}

FIXES = {**IATA_FIXES, **ATC_MODEL_FIXES}


# ---------------------------------------------------------------- scenery
#
# Publisher groups: the first name is what a lookup returns; the others are
# spellings found in scenery folder names. "simaddon" stands for the add-on
# airports of the simulator vendor's partner (ORBX) installed in the simulator
# folder.
PUBLISHERS = [
    ["simaddon", "ORBX", "FTX"],
    ["29Palms", "29 Palms"],
    ["Aerosoft"],
    ["Digital Design", "DigitalDesign"],
    ["Drzewiecki Design", "DrzewieckiDesign"],
    ["FlightBeam", "Flight Beam"],
    ["FlyTampa", "Fly Tampa"],
    ["FSDreamTeam", "FSDT"],
    ["FSimStudios", "FSim Studios"],
    ["ImagineSim", "Imagine Sim"],
    ["JustSim"],
    ["LatinVFR"],
    ["MK-Studios", "MKStudios"],
    ["Pilot's", "Pilots"],
    ["SimWings", "Sim-Wings"],
    ["Taxi2Gate"],
    ["TropicalSim"],
    ["UK2000"],
]

SIM_ADDON_AIRPORTS = ["EGLC", "ESSB", "KJAC", "KMRY", "KPSP", "LOWI", "NZQN", "YBBN"]

THIRD_PARTY_AIRPORTS = [
    ("Aerosoft", ["EDDF", "EDDM", "EGLL", "LEBL", "LOWW"]),
    ("Drzewiecki Design", ["EPWA", "UUEE"]),
    ("FlightBeam", ["KDEN", "KIAD", "KPDX", "KSFO", "NZAA"]),
    ("FlyTampa", ["CYUL", "EHAM", "KBOS", "KLAS", "OMDB", "TNCM", "YSSY"]),
    ("FSDreamTeam", ["CYVR", "KIAH", "KJFK", "KLAX", "KORD", "PHNL"]),
    ("ImagineSim", ["KATL", "WSSS"]),
    ("LatinVFR", ["KMIA", "KSAN", "LEMD"]),
    ("Taxi2Gate", ["KMCO", "SBGR"]),
    ("UK2000", ["EGBB", "EGCC", "EGKK", "EGSS"]),
]
