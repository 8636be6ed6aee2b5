#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into fuzz/corpus/<target>/.

The seeds are small valid inputs of each format, plus a few near misses, so the
fuzzer starts from the interesting paths. Run it again after changing it; the
files it writes are committed.
"""
import pathlib
import struct

HERE = pathlib.Path(__file__).resolve().parent
CORPUS = HERE / "corpus"


def write(target, name, data):
    folder = CORPUS / target
    folder.mkdir(parents=True, exist_ok=True)
    (folder / name).write_bytes(data if isinstance(data, bytes) else data.encode("utf-8"))


def traffic_fields(**overrides):
    f = [""] * 29
    f[0], f[1], f[2], f[3], f[4], f[5] = "x", "4512345", "47.5", "8.6", "5000", "-500"
    f[7], f[8], f[9], f[10], f[11] = "140", "220", "SWR123", "A320", "HB-JLT"
    f[12], f[13], f[14] = "lhr", "ZRH", "1700000000.5"
    f[17], f[20], f[23], f[25], f[28] = "adsb_icao", "250", "2.5", "141", "A3"
    for k, v in overrides.items():
        f[int(k[1:])] = v
    return ",".join(f)


def traffic_line():
    write("traffic_line", "airborne", traffic_fields())
    write("traffic_line", "ground", traffic_fields(f4="1400", f5="0", f8="12", f17="adsb_icao_nt"))
    write("traffic_line", "vehicle", traffic_fields(f0="x VEH"))
    write("traffic_line", "bad_hexid", traffic_fields(f1="x12"))
    write("traffic_line", "no_tas", traffic_fields(f20="", f23="", f25=""))
    write("traffic_line", "helicopter", traffic_fields(f10="EC35", f28="A7", f4="800"))


def feed_json():
    for i, text in enumerate(['{"QNH":1013}', '{"QNH":"1020"}', '{"QNH":2992}', '{"QNH":1019.6}',
                              '{"QNH":null}', '{"version":"10.0.233","level":2}', '{"version":"9","level":1}',
                              '[1,2,{"a":[]}]']):
        write("feed_json", f"seed{i}", text)


def hours2bitset():
    for i, text in enumerate(["", "10:13", " 0 : 1 ", "13:10", "1,5,x,50", "1:2:3", "47", "12abc,3", "1:48",
                              "0:47", "5,6,7,8:9"]):
        write("hours2bitset", f"seed{i}", text)


def regcodes():
    write("regcodes", "lines", "\n".join([
        "Swiss A320 HB-JLT;HB-JLT",
        " Swiss A320 ; HB-JLA , HB-JLB ; # ",
        "Swiss A320;HB-JLA,HB-JLB,HB-JLC",
        "Never this one;",
        "Swiss A320;HB",
        "a;b",
        "no separator here",
    ]))


def server_message(recv_id, body):
    return struct.pack("<III", 12 + len(body), 4, recv_id) + body


def simconnect():
    open_reply = b"Prepar3D".ljust(256, b"\0") + struct.pack("<8I", 5, 0, 5, 0, 4, 0, 0, 0)
    exception = struct.pack("<III", 7, 1234, 3)
    event = struct.pack("<IIII", 0, 1, 1, 0)
    add_remove = struct.pack("<IIIII", 0, 2, 1001, 0, 3)
    quit_msg = b""
    object_data = struct.pack("<IIIIIIII", 1, 1001, 1, 0, 0, 1, 1, 0) + struct.pack("<ddd", 47.45, 8.56, 1500.0)
    by_type_empty = struct.pack("<IIIIIIIII", 2, 0, 1, 0, 0, 0, 0, 0, 0)
    write("simconnect", "open", server_message(2, open_reply))
    write("simconnect", "exception", server_message(1, exception))
    write("simconnect", "event", server_message(4, event))
    write("simconnect", "add_remove", server_message(5, add_remove))
    write("simconnect", "quit", server_message(3, quit_msg))
    write("simconnect", "object_data", server_message(8, object_data))
    write("simconnect", "by_type_empty", server_message(9, by_type_empty))
    write("simconnect", "stream", server_message(2, open_reply) + server_message(4, event) +
          server_message(8, object_data) + server_message(1, exception))
    write("simconnect", "too_small", struct.pack("<I", 2))


def aircraft_cfg():
    write("aircraft_cfg", "standard", """[fltsim.0]
title=Swiss Airbus A320 HB-JLT
sim=A320
model=
texture=SWR
atc_airline=Swiss
atc_id=HB-JLT
atc_parking_codes=SWR
atc_parking_types=GATE
ui_type=A320-214
icao_airline=SWR

[fltsim.1]
title=Lufthansa A320 D-AIZA
texture=DLH
atc_id=D-AIZA
atc_parking_codes=DLH
ui_type=A320

[General]
atc_type=AIRBUS
atc_model=A320
category=airplane
""")
    write("aircraft_cfg", "utf16", b"\xff\xfe" + "[fltsim.0]\r\ntitle=British Airways 747-400 G-CIVA\r\n"
          "texture=BAW\r\natc_parking_codes=BAW\r\n[General]\r\natc_model=B744\r\n".encode("utf-16-le"))
    write("aircraft_cfg", "cp1252", "[fltsim.0]\ntitle=Condor A320 D-AICA \xe9t\xe9\ntexture=CFG\n"
          "atc_parking_codes=CFG\n[General]\natc_model=A320\n".encode("cp1252"))


def xml_files():
    write("xml_files", "parameters", b"\x00" + b"""<?xml version="1.0"?>
<parameters>
  <PROGRAM_VERSION>11.11.3</PROGRAM_VERSION>
  <RANGE>40</RANGE>
  <AUTO_RANGE>true</AUTO_RANGE>
  <DESTINATION>LSZH</DESTINATION>
</parameters>
""")
    sections = [
        '<aircrafts><aircraft types="A320,B738,B744,C172"/><aircraft types="GLF5,EC35,F16,,A388"/></aircrafts>',
        '<cargo_types><cargo_type types="B744"/></cargo_types>',
        '<heavy><hvy types="B744,A388,B738"/></heavy>',
        '<large><lar types="A320,B738"/></large>',
        '<buzjet><bzj types="GLF5"/></buzjet>',
        '<high_performance><hpf types="F16"/></high_performance>',
        '<rotorcraft><rot types="EC35"/></rotorcraft>',
        '<similar_types><similar types="B738,A320"/></similar_types>',
        '<ICAO_airlines><ICAO codes="DLH,BAW,FDX"/></ICAO_airlines>',
        '<cargo_operators><ICAO codes="FDX"/></cargo_operators>',
        '<publishers><pub names="FlyTampa,Fly Tampa"/></publishers>',
        '<wingspans><wingspan type="A320" meters="35.8"/><wingspan type="B744" meters="64.8"/></wingspans>',
        '<fixes><fx wro="738" cor="B738"/></fixes>',
        '<simaddonsP3D><simaddonP3D arpts="LOWI,KPSP"/></simaddonsP3D>',
        '<thirdpartiesP3D><thirdpartieP3D pub="FlyTampa" arpts="EHAM,KBOS"/></thirdpartiesP3D>',
        '<dbase><d r="D-ABCD" a="DLH" m="A320" o="DLH" c="false"/><d r="N123AB" a="FDX" m="B744" c="true"/></dbase>',
    ]
    write("xml_files", "dbase", b"\x01" + ('<?xml version="1.0"?>\n<root>\n' + "\n".join(sections) + "\n</root>\n")
          .encode())
    write("xml_files", "airports", b"\x02" + b'<?xml version="1.0"?>\n<root><airports>\n'
          b'<ap c="LSZH" i="ZRH" la="47.458" lo="8.548" a="1417" s="275"/>\n'
          b'<ap c="EDDF" la="50.03" lo="8.57" a="364"/>\n</airports></root>\n')


if __name__ == "__main__":
    for make in (traffic_line, feed_json, hours2bitset, regcodes, simconnect, aircraft_cfg, xml_files):
        make()
