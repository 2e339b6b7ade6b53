#!/usr/bin/env python3
"""Writes the object dictionaries of the demo installation from one plan of CAN identifiers.

    demo/tovuicts/tovu_2zi5d.dic   the system's own link (node 3)
    demo/tovuicts/klub_u.dic       the KLUB-U link (node 3)
    demo/tovuicts/eks.dic          the EKS link (node 3), read only with "eks enable"
    demo/tovuicts/testcano.dic     the service screens' test node "tstcopen" on the CAN test adapter (node 7)
    docs/cob_ids.md                the plan, for whoever wires the equipment

usage: make_dictionaries.py [--check] SOURCE_ROOT
"""
import pathlib
import sys

NODE = 3
# The test node of the CAN service screens: its own bus, node 7, an SDO client of node 4.
TEST_NODE = 7
TEST_CLIENTS = [4]

# Identifiers that belong to others: NMT 0, SYNC 80h, TIME 100h, the SDO channels, heartbeats, the card reader's two
# and the two that the program update keeps listening to.
RESERVED = {0x000, 0x080, 0x100, 0x4AF, 0x4B0}
FIXED = {0x2DE, 0x2EE}
RESERVED |= set(range(0x580, 0x680)) | set(range(0x700, 0x780))
# A room once planned for the data modem's objects, which now stand on the main link's plan; kept free so that no
# identifier of the plan moves.
MODEM_ROOM = set(range(0x1C0, 0x1E0))

# The main link: (index, bytes, name, fixed identifier or None). RPDOs are received, TPDOs sent by this node.
MAIN_RPDOS = [
    (0x1420, 1, "cartige1", None), (0x1421, 1, "cartige2", None), (0x1422, 6, "time1", None), (0x1423, 6, "time2", None),
    (0x1430, 7, "voraRPDO30", None), (0x143A, 1, "voraRPDO3A", None),
    (0x1450, 6, "voraRPDO50", None), (0x1451, 6, "voraRPDO51", None),
    (0x1460, 1, "keybrd1", None), (0x1461, 1, "keybrd2", None),
] + [(0x1470 + i + 6 * k, 8, f"bdu{k}_{i}", None) for k in range(4) for i in range(5)] + [
    (0x14A5, 8, "RPDOA5", None), (0x14A6, 8, "RPDOA6", None),
    (0x14CE, 8, "CARD_MEC", 0x2DE), (0x14CF, 8, "DRIVER_CARD_MEC", 0x2EE),
] + [(0x14E0 + i, 8, f"voraCurrents{i}", None) for i in range(8)] + [
    (0x14EA + i, 8, f"voraVoltages{i}", None) for i in range(4)] + [
    (0x14F0, 2, "voraRPDOF0", None),
] + [(0x14F1 + i, 8, f"voraRPDOF{i + 1}", None) for i in range(5)] + [
    (0x14F8, 8, "voraRPDOF8", None), (0x14FA, 8, "voraSignals", None),
    (0x14FB, 1, "sndst1", None), (0x14FC, 1, "sndst2", None),
    (0x14FD, 2, "RPDOFD", None), (0x14FE, 2, "RPDOFE", None), (0x14FF, 8, "RPDOFF", None),
    (0x151F, 8, "RPDO1F", None),
] + [(0x14C0 + i, 8, f"lork_in{i}", None) for i in range(14)]

MAIN_TPDOS = [
    (0x1810, 8, "avtoStatusWord"), (0x1811, 8, "avtoDrvPoint1"), (0x1812, 8, "avtoDrvPoint2"),
    (0x1813, 8, "avtoDrvUpravlenie"), (0x1814, 8, "avtoTovuSensors1"), (0x1815, 8, "avtoTovuSensors2"),
    (0x1816, 8, "avtoMPdo_29B"), (0x1817, 8, "avtoDrvPoint3"),
    (0x1818, 2, "statusWord"), (0x1821, 8, "lineFrames"), (0x1822, 8, "settime1"),
    (0x1830, 2, "TPDO30"), (0x1831, 1, "TPDO31"), (0x1835, 8, "TPDO35"),
    (0x1860, 8, "dispcmd"), (0x1862, 4, "sndcmd_1"), (0x1863, 4, "sndcmd_2"),
    (0x18AF, 8, "TPDOAF"), (0x18CD, 8, "KLUBRetransAltLong"), (0x18CE, 8, "PIN_CODE_CARD"), (0x18CF, 8, "OZEMB_NODES"),
    # The cab displays' objects.
    (0x1864, 8, "MsgFrame"), (0x1865, 8, "Line39"), (0x1866, 8, "Line40"), (0x18A2, 8, "Line38"),
    (0x18A7, 8, "Line42"), (0x18A5, 8, "TFrameMgr"),
    (0x1890, 2, "figRefresh"), (0x1891, 8, "TControlIcons"), (0x1892, 8, "TPressures"), (0x1893, 8, "TBHVState"),
    (0x1894, 4, "TForce"), (0x1895, 8, "TForceAndPressRLoco"), (0x1897, 4, "TCoordinate"),
    (0x1899, 4, "TSpeedLimit"), (0x18A0, 5, "TSpeedAndAccel"), (0x18A3, 8, "TCircuitState"),
    (0x18A4, 8, "TAverageProfile"), (0x18A6, 8, "TBBlocksATrain"), (0x18A8, 4, "TSautData"),
    (0x18A9, 7, "TStoppingData"), (0x18AA, 8, "TCurrentsChart"),
    (0x18B0, 8, "prof"), (0x18B1, 8, "vcalc"), (0x18B2, 8, "grid"), (0x18B3, 8, "vlim"), (0x18B4, 8, "obj"),
    (0x18B5, 3, "operVlim"), (0x18B6, 8, "actVelocity"), (0x18B7, 8, "longObj"), (0x18B8, 8, "textLine1"),
    (0x18B9, 8, "textLine2"), (0x18BA, 8, "vcalc_2"), (0x18BB, 8, "vlim2"), (0x18BC, 8, "vlim3"),
] + [(0x18C1 + i, 8, f"lork_out{i}") for i in range(10)] + [(0x18CC, 8, "TRAVEL_ALT")] + [
    # Two more of the cab displays' objects, after the others so that no identifier given before moves.
    (0x1896, 2, "TSIMState"), (0x18AB, 8, "TWheelsSpeedChart"),
]

# The cartridge unit reads these by SDO: (index, sub-index, type, name).
MAIN_OBJECTS = [
    (0x2000, [(1, "u8", "format"), (2, "u8", "reserved"), (3, "u32", "version"), (4, "u16", "route1"),
              (5, "u16", "route2"), (6, "u16", "tableNumber")], "avtoStatic"),
    (0x2001, [(1, "u8", "speedLimit"), (2, "u8", "nextLimit"), (3, "u16", "distance16"), (4, "u32", "distance32")],
     "avtoMotion"),
    (0x2005, [(1, "dmn", "limits")], "avtoDynLimits"),
    (0x2006, [(1, "dmn", "coaches")], "avtoCoaches"),
]
MAIN_CLIENTS = [1, 47, 55]
MAIN_MONITORED = [1]

KLUB_RPDOS = [(0x1410, 8, "MCO_STATE_A", None), (0x1411, 8, "MCO_STATE_B", None), (0x1414, 8, "IPD_STATE_A", None),
              (0x1416, 7, "IPD_DATE", None), (0x1417, 8, "MM_ALT_LONG", None), (0x1418, 3, "MM_COORD", None),
              (0x1426, 5, "SYS_DATA", None), (0x142F, 5, "INPUT_DATA", None)]
KLUB_TPDOS = [(0x1810, 1, "SYS_DATA_QUERY")]

# The EKS link, read only with "eks enable".
EKS_RPDOS = [(0x1410, 2, "RC_STATE", None), (0x1411, 7, "IPD_DATE", None), (0x1412, 8, "IPD_STATE_A", None),
             (0x1413, 8, "MCO_STATE_A", None), (0x1414, 8, "MCO_STATE_B", None), (0x1415, 8, "SAUT_DISTANCE_A", None),
             (0x1416, 8, "SAUT_DISTANCE_B", None), (0x1417, 3, "SAUT_SPEED_A", None),
             (0x1418, 3, "SAUT_SPEED_B", None), (0x1419, 7, "SAUT_STATE_A", None), (0x141A, 7, "SAUT_STATE_B", None)]
EKS_TPDOS = [(0x1810, 1, "SYS_DATA_QUERY"), (0x1811, 8, "OZEMB_PARAMS"), (0x1812, 7, "DPS_CTRL")]

# Byte counts as the raw mapping records spell them.
SPLITS = {1: ["u8"], 2: ["u16"], 3: ["u16", "u8"], 4: ["u32"], 5: ["u32", "u8"], 6: ["u32", "u16"],
          7: ["u32", "u16", "u8"], 8: ["u32", "u32"]}


class Plan:
    def __init__(self):
        self.taken = set(RESERVED) | MODEM_ROOM | FIXED
        self.given = set()
        self.rows = []

    def take(self, wanted, start):
        if wanted is not None:
            assert wanted in FIXED and wanted not in self.given, hex(wanted)
            self.given.add(wanted)
            return wanted
        cob = start
        while cob in self.taken:
            cob += 1
        assert cob < 0x780
        self.taken.add(cob)
        return cob


def node_basics(lines, clients, monitored, node_name, node=NODE):
    lines += [
        "1000h\t*\tvar\tu32\tro\t0\tdevice type",
        "1004h\t*\tvar\tu32\tro\t%d\tnode id" % node,
        "1005h\t*\tvar\tu32\trw\t80h\tsync cob id",
        "1006h\t*\tvar\tu32\trw\t100\tcycle period",
        f"1008h\t*\tvar\tvs\tro\t{node_name}\tdevice name",
        "1009h\t*\tvar\tvs\tro\t1.0\thardware version",
        "100Ah\t*\tvar\tvs\tro\t1.0.0.0\tsoftware version",
        "1017h\t*\tvar\tu16\trw\t1000\theartbeat time",
        "1018h\t*\trecord\t*\t*\t*\tidentity",
        "1018h\t0\tvar\tu8\tro\t4\tcount",
        "1018h\t1\tvar\tu32\tro\t309h\tvendor",
        "1018h\t2\tvar\tu32\tro\t1\tproduct",
        "1018h\t3\tvar\tu32\tro\t0\trevision",
        "1018h\t4\tvar\tu32\tro\t3\tserial",
        "1020h\t*\trecord\t*\t*\t*\tmonitored nodes",
        "1020h\t0\tvar\tu8\trw\t%d\tcount" % len(monitored),
    ]
    lines += ["1020h\t%d\tvar\tu8\trw\t%d\tnode%d" % (i + 1, n, n) for i, n in enumerate(monitored)]
    lines += [
        "1200h\t*\trecord\t*\t*\t*\tsdo server",
        "1200h\t1\tvar\tu32\trw\t%Xh\trx" % (0x600 + node),
        "1200h\t2\tvar\tu32\trw\t%Xh\ttx" % (0x580 + node),
    ]
    for i, n in enumerate(clients):
        index = 0x1280 + i
        lines += [
            f"{index:04X}h\t*\trecord\t*\t*\t*\tsdo client {n}",
            f"{index:04X}h\t1\tvar\tu32\trw\t{0x600 + n:X}h\ttx",
            f"{index:04X}h\t2\tvar\tu32\trw\t{0x580 + n:X}h\trx",
            f"{index:04X}h\t3\tvar\tu8\trw\t{n}\tserver",
        ]


def pdo(lines, index, size, name, cob, transmit):
    kind = "tpdom" if transmit else "rpdom"
    lines += [
        f"{index:04X}h\t*\trecord\t*\t*\t*\t{name}",
        f"{index:04X}h\t1\tvar\tu32\trw\t{cob:X}h\tcob id",
        # Sent at once when the data come (254), without inhibit time: bursts of frames must all go out.
        f"{index:04X}h\t2\tvar\tu8\trw\t254\ttype",
    ]
    parts = SPLITS[size]
    lines.append(f"{index + 0x200:04X}h\t*\t{kind}\t*\t*\t*\t{name} map")
    lines.append(f"{index + 0x200:04X}h\t0\tvar\tu8\trw\t{len(parts)}\tcount")
    lines += [f"{index + 0x200:04X}h\t{i + 1}\tvar\t{t}\trw\t0\tpart{i + 1}" for i, t in enumerate(parts)]


def dictionary(title, node_name, rpdos, tpdos, objects, clients, monitored, plan, rows, node=NODE):
    lines = [f"# {title}: node {node}; written by tools/make_dictionaries.py"]
    node_basics(lines, clients, monitored, node_name, node)
    for index, size, name, fixed in rpdos:
        cob = plan.take(fixed, 0x190)
        rows.append((f"{index:04X}", "received", size, f"{cob:03X}", name))
        pdo(lines, index, size, name, cob, False)
    for index, size, name in tpdos:
        cob = plan.take(None, 0x390)
        rows.append((f"{index:04X}", "sent", size, f"{cob:03X}", name))
        pdo(lines, index, size, name, cob, True)
    for index, subs, name in objects:
        lines.append(f"{index:04X}h\t*\trecord\t*\t*\t*\t{name}")
        lines.append(f"{index:04X}h\t0\tvar\tu8\tro\t{len(subs)}\tcount")
        for sub, kind, subname in subs:
            lines.append(f"{index:04X}h\t{sub}\tvar\t{kind}\trw\t0\t{subname}")
    return "\r\n".join(lines) + "\r\n"


def table(rows):
    out = ["| index | direction | bytes | COB-ID | object |", "|---|---|---|---|---|"]
    out += [f"| {i}h | {d} | {s} | {c}h | {n} |" for i, d, s, c, n in rows]
    return "\n".join(out) + "\n"


def main() -> int:
    args = sys.argv[1:]
    check = args[:1] == ["--check"]
    if check:
        args = args[1:]
    if len(args) != 1:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    root = pathlib.Path(args[0])
    target = root / "demo" / "tovuicts"
    main_rows, klub_rows, eks_rows = [], [], []
    main = dictionary("the system's own CAN link", "kelvo", MAIN_RPDOS, MAIN_TPDOS, MAIN_OBJECTS, MAIN_CLIENTS,
                      MAIN_MONITORED, Plan(), main_rows)
    klub = dictionary("the KLUB-U link", "kelvo-klub", KLUB_RPDOS, KLUB_TPDOS, [], [], [], Plan(), klub_rows)
    eks = dictionary("the EKS link", "kelvo-eks", EKS_RPDOS, EKS_TPDOS, [], [], [], Plan(), eks_rows)
    test = dictionary("the CAN test node", "tstcopen", [], [], [], TEST_CLIENTS, [], Plan(), [], TEST_NODE)
    doc = ("# CAN identifiers of the demo dictionaries\n\n"
           "Written by `tools/make_dictionaries.py` together with the dictionaries in `demo/tovuicts/`; change the "
           "plan there. The system is node 3 on each link. Kept free: NMT 0h, SYNC 80h, TIME 100h, the SDO "
           "channels 580h-67Fh, the heartbeats 700h-77Fh, 1C0h-1DFh (a room once planned for the data modem, whose "
           "objects now stand on this plan: 1EAh-1F7h and 3C7h-3D1h), and 4AFh, 4B0h, which the program update from the cartridge listens to. The card reader's two identifiers, "
           "2DEh and 2EEh, are fixed by the reader. Every transmit PDO has transmission type 254 and no inhibit "
           "time, so that bursts of frames (display frames, strobe pairs) all go out.\n\n"
           "SDO clients of the main link: nodes " + ", ".join(map(str, MAIN_CLIENTS)) +
           "; node 1 (the registration unit) is monitored by heartbeat.\n\n"
           "## The system's own link (tovu_2zi5d.dic)\n\n" + table(main_rows) +
           "\n## The KLUB-U link (klub_u.dic)\n\n" + table(klub_rows) +
           "\n## The EKS link (eks.dic, only with \"eks enable\"; the link has no adapter)\n\n" + table(eks_rows))
    files = {target / "tovu_2zi5d.dic": main.encode("ascii"), target / "klub_u.dic": klub.encode("ascii"),
             target / "eks.dic": eks.encode("ascii"), target / "testcano.dic": test.encode("ascii"),
             root / "docs" / "cob_ids.md": doc.encode("utf-8")}
    if check:
        stale = [str(path) for path, content in files.items() if not path.is_file() or path.read_bytes() != content]
        for path in stale:
            print(f"make_dictionaries: {path} differs from the plan", file=sys.stderr)
        return 1 if stale else 0
    target.mkdir(parents=True, exist_ok=True)
    for path, content in files.items():
        path.write_bytes(content)
    return 0


if __name__ == "__main__":
    sys.exit(main())
