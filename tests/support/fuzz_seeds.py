#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets that run on the scripted drive
(fuzz_drive.h) and of the targets whose seeds are built from record layouts.

Each seed is a small valid input: the target's flag bytes, then the drive's
answers in the order the commands are sent (a kind byte, a two-byte
big-endian length, the bytes). Run it from anywhere; it rewrites every seed
folder it owns:

    python3 tests/support/fuzz_seeds.py
"""
import os
import re
import struct
import subprocess
import tempfile

TESTS = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# The fuzz build whose targets follow the longer command sequences (below).
FUZZ_BUILD = os.environ.get("FUZZ_BUILD", os.path.join(os.path.dirname(TESTS), "build", "fuzz"))

FAILS = 0x01
IOCTL_FAILS = 0x02
SHORT = 0x04


# ---- answers ----------------------------------------------------------------

def answer(data=b"", kind=0):
    return bytes([kind]) + struct.pack(">H", len(data)) + bytes(data)


def refused(sense=b""):
    return answer(sense, FAILS)


def fixed_sense(key, asc, ascq):
    sense = bytearray(18)
    sense[0] = 0x70
    sense[2] = key
    sense[7] = 10
    sense[12] = asc
    sense[13] = ascq
    return bytes(sense)


def le(value, width):
    return value.to_bytes(width, "little")


def be(value, width):
    return value.to_bytes(width, "big")


def put(buffer, offset, data):
    buffer[offset:offset + len(data)] = data


def checksummed(sector):
    """A 512-byte structure whose last byte makes the byte sum 0."""
    sector = bytearray(sector)
    sector[511] = (-sum(sector[:511])) & 0xFF
    return bytes(sector)


def text(value, width):
    return value.encode("ascii").ljust(width, b" ")[:width]


# ---- ATA --------------------------------------------------------------------

def ata_string(value, width):
    """An ATA identify string: blank padded, the bytes of each word swapped."""
    raw = text(value, width)
    return bytes(b for pair in zip(raw[1::2], raw[0::2]) for b in pair)


def identify(model="ZQ4000VN006-3CW101", serial="ZA1TEST01", firmware="SC60", words=None, ssd=False):
    """IDENTIFY DEVICE data of a 4 TB SATA drive with SMART, its error and
    self-test logs and general-purpose logging; words overrides any word."""
    data = bytearray(512)
    w = {
        0: 0x0040, 47: 0x8010, 49: 0x2F00, 53: 0x0007, 60: 0xFFFF, 61: 0x0FFF,
        80: 0x07F0, 82: 0x746B, 83: 0x7D09, 84: 0x6163, 85: 0x746B, 86: 0xBC01, 87: 0x6163,
        88: 0x407F, 106: 0x6003, 217: 0x0001 if ssd else 7200,
    }
    maxLba = 7814037168
    for i in range(4):
        w[100 + i] = (maxLba >> (16 * i)) & 0xFFFF
    w.update(words or {})
    for word, value in w.items():
        put(data, 2 * word, le(value, 2))
    put(data, 20, ata_string(serial, 20))
    put(data, 46, ata_string(firmware, 8))
    put(data, 54, ata_string(model, 40))
    data[510] = 0xA5
    return checksummed(data)


def smart_data(attributes, selfTestStatus=0x00, offlineStatus=0x82, extra=None):
    """SMART READ DATA: revision 10h, 12-byte entries (number, flags, current,
    worst, 7 raw bytes least significant first), the self-test status byte
    and capabilities, checksum in byte 511."""
    sector = bytearray(512)
    put(sector, 0, le(0x0010, 2))
    for index, (number, flags, current, worst, raw) in enumerate(attributes[:30]):
        put(sector, 2 + 12 * index, bytes([number]) + le(flags, 2) + bytes([current, worst]) + le(raw, 7))
    sector[362] = offlineStatus
    sector[363] = selfTestStatus
    put(sector, 364, le(600, 2))          # off-line collection time, seconds
    sector[367] = 0x7B                    # off-line, self-test, conveyance, selective
    put(sector, 368, le(0x0003, 2))       # SMART capability
    sector[370] = 0x01                    # error logging
    sector[372] = 2                       # short test, minutes
    sector[373] = 0xFF                    # extended test: see word 375
    sector[374] = 5                       # conveyance test, minutes
    put(sector, 375, le(600, 2))          # extended test, minutes
    for offset, value in (extra or {}).items():
        sector[offset] = value
    return checksummed(sector)


def smart_thresholds(thresholds):
    sector = bytearray(512)
    put(sector, 0, le(0x0010, 2))
    for index, (number, value) in enumerate(thresholds[:30]):
        sector[2 + 12 * index] = number
        sector[3 + 12 * index] = value
    return checksummed(sector)


HDD_ATTRIBUTES = [
    (1, 0x000F, 117, 99, 0x0A2B3C4D),      # read error rate
    (3, 0x0003, 91, 91, 0),                # spin-up time
    (4, 0x0032, 100, 100, 12),             # start/stop count
    (5, 0x0033, 100, 100, 8),              # reallocated sectors: 8
    (7, 0x000F, 88, 60, 0x0000123456),     # seek error rate
    (9, 0x0032, 86, 86, 12345),            # power-on hours
    (10, 0x0013, 100, 100, 0),
    (12, 0x0032, 100, 100, 40),            # power cycles
    (187, 0x0032, 100, 100, 0),
    (188, 0x0032, 100, 99, 0x0000000200010000),
    (190, 0x0022, 64, 53, 0x24002E24),     # airflow temperature 36, 36..46
    (194, 0x0022, 36, 47, 0x0012002F0024), # temperature 36, min 18, max 47
    (197, 0x0012, 100, 100, 3),            # pending sectors: 3
    (198, 0x0010, 100, 100, 3),            # off-line uncorrectable
    (199, 0x003E, 200, 200, 0),
    (240, 0x0000, 100, 253, 0x00A0000012345),
    (241, 0x0000, 100, 253, 7000000000),   # LBAs written
    (242, 0x0000, 100, 253, 9500000000),   # LBAs read
]
HDD_THRESHOLDS = [(1, 6), (3, 0), (4, 20), (5, 10), (7, 45), (9, 0), (10, 97), (12, 20), (187, 0),
                  (188, 0), (190, 40), (194, 0), (197, 0), (198, 0), (199, 0), (240, 0), (241, 0), (242, 0)]

SSD_ATTRIBUTES = [
    (9, 0x0032, 100, 100, 800),
    (12, 0x0032, 100, 100, 55),
    (173, 0x0032, 99, 99, 120),
    (194, 0x0022, 31, 55, 0x0037001900001F),
    (231, 0x0033, 96, 96, 96),             # life left 96 %
    (233, 0x0032, 100, 100, 3000),         # GiB to flash
    (241, 0x0032, 100, 100, 1500000000),
    (242, 0x0032, 100, 100, 2000000000),
]


def log_directory(sizes, version=0x0001):
    """Log 00h (SMART or general-purpose): word n holds the page count of log n."""
    page = bytearray(512)
    put(page, 0, le(version, 2))
    for address, pages in sizes.items():
        put(page, 2 * address, le(pages, 2))
    return bytes(page)


def error_28(lba, command=0xC8, error=0x40, status=0x51, hours=100, state=0x01):
    """A 90-byte 28-bit error log entry: one command (a read of lba) and its error."""
    entry = bytearray(90)
    put(entry, 48, bytes([0x00, 0x00, 0x01, lba & 0xFF, (lba >> 8) & 0xFF, (lba >> 16) & 0xFF,
                          0xE0 | ((lba >> 24) & 0x0F), command]) + le(123456, 4))
    put(entry, 60, bytes([0x00, error, 0x01, lba & 0xFF, (lba >> 8) & 0xFF, (lba >> 16) & 0xFF,
                          0xE0 | ((lba >> 24) & 0x0F), status]))
    entry[87] = state
    put(entry, 88, le(hours, 2))
    return bytes(entry)


def error_log_28(entries, index, count, version=1):
    """A page of the summary (01h) or comprehensive (02h) log: version, index
    of the newest entry, five entry slots, the device error count."""
    page = bytearray(512)
    page[0] = version
    page[1] = index
    for slot, entry in entries.items():
        put(page, 2 + 90 * (slot - 1), entry)
    put(page, 452, le(count, 2))
    return checksummed(page)


def error_48(lba, command=0x25, error=0x40, status=0x51, hours=200, state=0x01):
    """A 124-byte extended error log entry: one command (a 48-bit read) and its error."""
    entry = bytearray(124)
    lbas = [(lba >> (8 * i)) & 0xFF for i in range(6)]
    put(entry, 72, bytes([0x00, 0x00, 0x00, 0x08, 0x00, lbas[0], lbas[3], lbas[1], lbas[4], lbas[2], lbas[5],
                          0xE0, command, 0x00]) + le(654321, 4))
    put(entry, 90, bytes([0x00, error, 0x08, 0x00, lbas[0], lbas[3], lbas[1], lbas[4], lbas[2], lbas[5], 0x40,
                          status]))
    entry[121] = state
    put(entry, 122, le(hours, 2))
    return bytes(entry)


def error_log_48(entries, index, count, version=1):
    """A page of the extended comprehensive log (03h): index at bytes 2-3,
    four entry slots from byte 4, the device error count at 500."""
    page = bytearray(512)
    page[0] = version
    put(page, 2, le(index, 2))
    for slot, entry in entries.items():
        put(page, 4 + 124 * slot, entry)
    put(page, 500, le(count, 2))
    return checksummed(page)


def ext_self_test_log(descriptors, index, pages=1):
    """Log 07h: the index of the newest descriptor at bytes 2-3, 19
    descriptors of 26 bytes a page from byte 4 (test, status, hours,
    checkpoint, 48-bit failing LBA)."""
    log = bytearray(512 * pages)
    log[0] = 1
    put(log, 2, le(index, 2))
    for slot, (test, status, hours, lba) in descriptors.items():
        offset = 512 * (slot // 19) + 4 + 26 * (slot % 19)
        put(log, offset, bytes([test, status]) + le(hours, 2) + bytes([0x10]) + le(lba, 6))
    return bytes(log)


def smart_self_test_log(descriptors, index):
    """Log 06h: 21 descriptors of 24 bytes from byte 2 (test, status, hours,
    checkpoint, 28-bit failing LBA), the index of the newest at byte 508."""
    log = bytearray(512)
    put(log, 0, le(1, 2))
    for slot, (test, status, hours, lba) in descriptors.items():
        put(log, 2 + 24 * slot, bytes([test, status]) + le(hours, 2) + bytes([0x10]) + le(lba, 4))
    log[508] = index
    return checksummed(log)


def pending_defects_log(entries):
    """Log 0Ch: the entry count, then 16-byte entries from byte 16 (hours, LBA)."""
    log = bytearray(512 * max(1, (16 + 16 * len(entries) + 511) // 512))
    put(log, 0, le(len(entries), 4))
    for index, (hours, lba) in enumerate(entries):
        put(log, 16 + 16 * index, le(hours, 4) + bytes(4) + le(lba, 8))
    return bytes(log)


def maker_defect_log(version, entries):
    """The maker's logs A8h and A9h: the version, then 16-byte entries from
    byte 16 in the version's layout."""
    log = bytearray(512)
    put(log, 0, le(version, 2))
    for index, (hours, lba) in enumerate(entries):
        entry = bytearray(16)
        if version in (1, 3):
            put(entry, 6, le(lba, 4) + le(hours, 2))
        elif version == 2:
            put(entry, 6, le(lba & 0xFFFFFFFF, 4) + le(lba >> 32, 2) + le(hours, 4))
        elif version == 5:
            put(entry, 7, le(lba & 0xFFFFFFFF, 4) + le(lba >> 32, 2) + le(hours, 2))
        put(log, 16 + 16 * index, entry)
    return bytes(log)


# ---- NVMe -------------------------------------------------------------------

def nvme_identify_controller(model="Korvane NVMe 1TB", serial="NVTEST0001", firmware="NV01", fields=None):
    """Identify Controller: vendor, strings, OACS with self-test and firmware
    commands, a per-namespace health log, temperature thresholds, one namespace."""
    data = bytearray(4096)
    put(data, 0, le(0x1BB1, 2))
    put(data, 4, text(serial, 20))
    put(data, 24, text(model, 40))
    put(data, 64, text(firmware, 8))
    put(data, 80, le(0x00010400, 4))      # version 1.4
    put(data, 256, le(0x0017, 2))         # OACS: security, format, firmware, self-test
    data[258] = 3                         # abort command limit
    data[260] = 0x02                      # firmware slots: 1
    data[261] = 0x0F                      # log page attributes
    data[262] = 63                        # error log entries
    put(data, 266, le(353, 2))            # warning composite temperature, K
    put(data, 268, le(358, 2))            # critical composite temperature, K
    put(data, 316, le(30, 2))             # extended self-test minutes
    data[512] = 0x66
    data[513] = 0x44
    put(data, 516, le(1, 4))              # namespaces
    put(data, 520, le(0x005F, 2))         # ONCS
    data[525] = 0x01                      # volatile write cache
    for offset, value in (fields or {}).items():
        put(data, offset, value)
    return bytes(data)


def nvme_identify_namespace(blocks=1953525168):
    data = bytearray(4096)
    put(data, 0, le(blocks, 8))
    put(data, 8, le(blocks, 8))
    put(data, 16, le(blocks // 2, 8))
    data[25] = 1                          # two LBA formats
    data[26] = 0                          # format 0 in use
    put(data, 128, le(0, 2) + bytes([9, 0x02]))    # 512-byte blocks
    put(data, 132, le(0, 2) + bytes([12, 0x00]))   # 4096-byte blocks
    return bytes(data)


def nvme_health(temperature=310, used=2, read=1000000, written=2000000, hours=4000, warning=0, sensors=()):
    data = bytearray(512)
    data[0] = warning
    put(data, 1, le(temperature, 2))
    data[3] = 100
    data[4] = 10
    data[5] = used
    put(data, 32, le(read, 16))
    put(data, 48, le(written, 16))
    put(data, 64, le(30000000, 16))
    put(data, 80, le(40000000, 16))
    put(data, 96, le(500, 16))
    put(data, 112, le(150, 16))
    put(data, 128, le(hours, 16))
    put(data, 144, le(12, 16))
    put(data, 160, le(0, 16))
    put(data, 176, le(3, 16))
    put(data, 192, le(10, 4))
    put(data, 196, le(1, 4))
    for index, kelvin in enumerate(sensors[:8]):
        put(data, 200 + 2 * index, le(kelvin, 2))
    return bytes(data)


def nvme_answers():
    return answer(nvme_identify_controller()) + answer(nvme_identify_namespace())


def nvme_self_test_log(results, current=0, completion=0):
    """Log 06h: the operation in progress, then 20 results of 28 bytes (code
    and result, segment, valid bits, hours, namespace, LBA, status type and code)."""
    log = bytearray(564)
    log[0] = current
    log[1] = completion
    for index, (code, result, hours, lba, statusType, status) in enumerate(results):
        valid = 0x01 | (0x02 if lba is not None else 0) | 0x0C
        put(log, 4 + 28 * index, bytes([code << 4 | result, 2, valid, 0]) + le(hours, 8) + le(1, 4) +
            le(lba or 0, 8) + bytes([statusType, status, 0, 0]))
    for index in range(len(results), 20):
        log[4 + 28 * index] = 0x0F   # entry not used
    return bytes(log)


# ---- SCSI -------------------------------------------------------------------

def inquiry(vendor="KORVANE", product="ZQ4000NE0001", revision="E004", version=6, deviceType=0):
    data = bytearray(96)
    data[0] = deviceType
    data[2] = version
    data[3] = 0x12
    data[4] = 91
    data[7] = 0x02
    put(data, 8, text(vendor, 8))
    put(data, 16, text(product, 16))
    put(data, 32, text(revision, 4))
    return bytes(data)


def log_page(code, parameters, subpage=0, flags=0x00):
    """A log page: the header (SPF when a subpage is given) and the parameters,
    each (code, control, bytes)."""
    body = b"".join(be(p, 2) + bytes([control, len(data)]) + bytes(data) for p, control, data in parameters)
    first = code | (0x40 if subpage else 0) | flags
    return bytes([first, subpage]) + be(len(body), 2) + body


def self_test_results_page(results):
    """Log page 10h: up to 20 parameters of 16 bytes (code and result, number,
    hours, failing LBA, sense key, ASC, ASCQ, vendor)."""
    parameters = []
    for index, (code, result, hours, lba, key, asc, ascq) in enumerate(results):
        data = bytes([code << 5 | result, index + 1]) + be(hours, 2) + be(lba, 8) + bytes([key, asc, ascq, 0])
        parameters.append((index + 1, 0x03, data))
    for index in range(len(results), 20):
        parameters.append((index + 1, 0x03, bytes(16)))
    return log_page(0x10, parameters)


def supported_log_pages(pages):
    """Log page 00h subpage FFh: the page and subpage codes the drive supports."""
    body = b"".join(bytes([page, subpage]) for page, subpage in pages)
    return bytes([0x40, 0xFF]) + be(len(body), 2) + body


def defect_data_12(flags, descriptors, listLength=None, generation=1):
    """READ DEFECT DATA (12): byte 1 the list flags and format, the generation
    code, the list length, the descriptors."""
    body = b"".join(descriptors)
    length = len(body) if listLength is None else listLength
    return bytes([0, flags]) + be(generation, 2) + be(length, 4) + body


def defect_data_10(flags, descriptors):
    body = b"".join(descriptors)
    return bytes([0, flags]) + be(len(body), 2) + body


def one_command_support(opcode, usage, support=3):
    """REPORT SUPPORTED OPERATION CODES, one command: the support value and
    the CDB usage data."""
    return bytes([0, support]) + be(len(usage), 2) + bytes([opcode]) + bytes(usage[1:])


def background_scan_page(results):
    """Log page 15h: the scan status parameter, then one 20-byte parameter per
    result (minutes, reassign status and sense key, ASC, ASCQ, LBA)."""
    parameters = [(0x0000, 0x03, be(600000, 4) + bytes([0, 0x02]) + be(7, 2) + be(0, 2) + be(12, 2))]
    for index, (minutes, reassign, key, asc, ascq, lba) in enumerate(results):
        data = be(minutes, 4) + bytes([reassign << 4 | key, asc, ascq]) + bytes(5) + be(lba, 8)
        parameters.append((index + 1, 0x03, data))
    return log_page(0x15, parameters)


# ---- following a target ----------------------------------------------------
#
# Where the commands a target sends depend on the answers (the drive
# information gathers), the seed is grown one answer at a time: the target
# runs on the script so far with FUZZ_DRIVE_TRACE set, and the first command
# that found the script used up is looked up in an answer table.

TRACE_LINE = re.compile(r"^answer (\d+): (SCSI|ATA|NVMe|IOCTL) (.*) <- (script|refusal)")


def command_key(kind, fields):
    """The key of a traced command: ("SCSI", CDB bytes 0-3), ("ATA", command,
    feature, LBA low), ("NVMe", "admin"/"I/O", opcode, CDW10) or ("IOCTL",
    request) for a controller's own ioctl."""
    numbers = [int(value[:-1], 16) for value in re.findall(r"\b[0-9A-F]+h\b", fields)]
    if kind == "NVMe":
        return ("NVMe", fields.split()[0]) + tuple(numbers)
    return (kind,) + tuple(numbers)


def first_unanswered(target, script):
    with tempfile.NamedTemporaryFile(suffix=".bin") as seed:
        seed.write(script)
        seed.flush()
        run = subprocess.run([os.path.join(FUZZ_BUILD, target), seed.name], env=dict(os.environ, FUZZ_DRIVE_TRACE="1"),
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, check=False)
    for line in run.stderr.splitlines():
        match = TRACE_LINE.match(line)
        if match and match.group(4) == "refusal":
            return command_key(match.group(2), match.group(3))
    return None


def follow(target, script, answer_for, limit=400):
    """The script grown until the target asks nothing more: answer_for(key)
    gives the answer bytes of a command, or None to refuse it."""
    for _ in range(limit):
        key = first_unanswered(target, script)
        if key is None:
            return script
        data = answer_for(key)
        script += refused(fixed_sense(0x05, 0x24, 0x00)) if data is None else data
    raise RuntimeError(f"{target}: still asking after {limit} answers")


# ---- SCSI drive answers -------------------------------------------------------

def vpd_page(code, body):
    return bytes([0, code]) + be(len(body), 2) + bytes(body)


SAS_VPD = {
    0x80: vpd_page(0x80, text("SASTEST01", 20)),
    0x83: vpd_page(0x83, bytes([0x01, 0x03, 0, 8]) + be(0x5000C50012345601, 8) +
                   bytes([0x61, 0x94, 0, 4]) + be(1, 4) +                      # relative target port 1
                   bytes([0x61, 0x93, 0, 8]) + be(0x5000C50012345602, 8)),     # target port NAA
    0x86: vpd_page(0x86, bytes([0x0D, 0x07, 0x01]) + bytes(57)),               # protection types 1-3
    0x8D: vpd_page(0x8D, bytes([0x00, 0, 0x01, 0x2C, 0x01, 0, 0x00, 0xC8])),
    0xB0: vpd_page(0xB0, bytes([0, 0x10]) + be(0, 2) + be(0xFFFF, 4) + be(0x800, 4) + bytes(48)),
    0xB1: vpd_page(0xB1, be(7200, 2) + bytes([0, 0x02]) + bytes(56)),          # 7200 rpm, 3.5 inch
    0xB2: vpd_page(0xB2, bytes([0, 0x80, 0x02, 0]) + bytes(4)),
}


def supported_vpd(pages):
    return vpd_page(0x00, bytes([0x00] + sorted(pages)))


def sas_log_pages():
    date = log_page(0x0E, [(0x0001, 0x01, b"2021" + b"07"), (0x0002, 0x01, b"2021" + b"09"),
                           (0x0003, 0x03, be(50000, 4)), (0x0004, 0x03, be(1200, 4))])
    return {
        (0x00, 0x00): bytes([0x00, 0x00]) + be(13, 2) + bytes([0x00, 0x02, 0x03, 0x0D, 0x0E, 0x0F, 0x10, 0x11,
                                                             0x15, 0x18, 0x19, 0x2F, 0x3C]),
        (0x00, 0xFF): supported_log_pages([(0x00, 0x00), (0x02, 0x00), (0x03, 0x00), (0x0D, 0x00), (0x0D, 0x01),
                                            (0x0E, 0x00), (0x0E, 0x01), (0x10, 0x00), (0x15, 0x00), (0x15, 0x01),
                                            (0x18, 0x00), (0x19, 0x00), (0x2F, 0x00), (0x00, 0xFF)]),
        (0x02, 0x00): log_page(0x02, [(0x0005, 0x00, be(3500000000000, 8))]),
        (0x03, 0x00): log_page(0x03, [(0x0005, 0x00, be(5000000000000, 8))]),
        (0x0D, 0x00): log_page(0x0D, [(0x0000, 0x03, bytes([0, 38])), (0x0001, 0x03, bytes([0, 60]))]),
        (0x0D, 0x01): log_page(0x0D, [(0x0000, 0x03, bytes([0, 0, 0, 0, 47, 18, 0, 0, 0, 0, 0, 0])),
                                      (0x0100, 0x03, bytes([0, 0, 0, 0, 40, 10, 0, 0, 0, 0, 0, 0]))], subpage=1),
        (0x0E, 0x00): date,
        (0x0E, 0x01): log_page(0x0E, [(0x0000, 0x03, be(2000, 2) + bytes(2))], subpage=1),
        (0x0F, 0x00): log_page(0x0F, [(0x0000, 0x03, b"KORVANE")]),
        (0x10, 0x00): self_test_results_page([(2, 0, 20000, 0xFFFFFFFFFFFFFFFF, 0, 0, 0)]),
        (0x11, 0x00): log_page(0x11, [(0x0001, 0x03, be(97, 4) + bytes(4))]),
        (0x15, 0x00): background_scan_page([(1200, 1, 0x03, 0x11, 0x00, 4096)]),
        (0x18, 0x00): log_page(0x18, [(0x0001, 0x03, bytes([0, 0, 0, 1, 0, 0x10, 0x0B, 0x0B]) + bytes(48))]),
        (0x19, 0x00): log_page(0x19, [(0x0001, 0x03, be(1000, 8) * 6 + be(20, 8) * 3)]),
        (0x2F, 0x00): log_page(0x2F, [(0x0000, 0x03, bytes([0x00, 0x00, 38, 65]))]),
        (0x3C, 0x00): log_page(0x3C, [(0x8004, 0x03, be(21000 * 60, 4) + bytes(4))]),
        (0x3D, 0x03): log_page(0x3D, [(0x0000, 0x03, bytes(72))], subpage=3),
    }


SAS_MODE_PAGES = {
    (0x01, 0x00): bytes([0x01, 0x0A, 0xC0, 0x18]) + bytes(8),
    (0x04, 0x00): bytes([0x04, 0x16]) + be(150000, 3) + bytes([4]) + bytes(14) + be(7200, 2) + bytes(2),
    (0x08, 0x00): bytes([0x08, 0x12, 0x04, 0x00]) + bytes(16),                 # write cache on, look-ahead on
    (0x0A, 0x00): bytes([0x0A, 0x0A, 0x02, 0x00, 0, 0x80]) + bytes(2) + be(0xFFFF, 2) + be(600, 2),
    (0x0A, 0x01): bytes([0x4A, 0x01]) + be(0x1C, 2) + bytes([0x04, 0, 0x10]) + bytes(25),
    (0x19, 0x00): bytes([0x19, 0x0E, 0x06]) + bytes(13),
    (0x19, 0x01): bytes([0x59, 0x01]) + be(0x68, 2) + bytes([0, 0, 0x06, 2]) +
                  (bytes([0, 0, 0, 0, 0x10, 0x0B, 0, 0]) + bytes(40)) * 2,
    (0x1A, 0x00): bytes([0x1A, 0x26, 0x00, 0x0F]) + be(2, 4) + be(600, 4) + bytes(30),
    (0x1A, 0xF1): bytes([0x5A, 0xF1]) + be(0x0C, 2) + bytes(12),
    (0x1C, 0x00): bytes([0x1C, 0x0A, 0x08, 0x04]) + be(0, 4) + be(1, 4),        # MRIE 4
    (0x1C, 0x01): bytes([0x5C, 0x01]) + be(0x0C, 2) + bytes([0, 0x01]) + be(24, 2) + be(0, 2) + bytes(6),
}


def mode_answer(cdb, pages, blocks=7814037167, blockLength=512):
    """MODE SENSE (6) or (10) of a page (or 3Fh: all) with a block descriptor
    unless DBD is set."""
    six = cdb[1] == 0x1A
    page = cdb[3] & 0x3F
    subpage = cdb[4] if len(cdb) > 4 else 0
    if page == 0x3F:
        body = b"".join(pages.values())
    elif (page, subpage) in pages:
        body = pages[(page, subpage)]
    else:
        return None
    descriptor = b"" if cdb[2] & 0x08 else bytes([0]) + be(min(blocks, 0xFFFFFF), 3) + bytes([0]) + be(blockLength, 3)
    if six:
        return answer(bytes([3 + len(descriptor) + len(body), 0, 0x10, len(descriptor)]) + descriptor + body)
    return answer(be(6 + len(descriptor) + len(body), 2) + bytes([0, 0x10, 0, 0]) + be(len(descriptor), 2) +
                  descriptor + body)


def sas_answer(key, logPages=None, vpd=None, modePages=None):
    """Answers of a SAS drive by CDB (opcode and bytes 1-3 from the trace)."""
    logPages = sas_log_pages() if logPages is None else logPages
    vpd = SAS_VPD if vpd is None else vpd
    modePages = SAS_MODE_PAGES if modePages is None else modePages
    if key[0] != "SCSI":
        return None
    opcode, byte1, byte2, byte3 = (key[1:] + (0, 0, 0))[:4]
    if opcode == 0x12 and byte1 == 0x00:
        return answer(inquiry())
    if opcode == 0x12 and byte1 == 0x01:
        if byte2 == 0x00:
            return answer(supported_vpd(vpd.keys()))
        return answer(vpd[byte2]) if byte2 in vpd else None
    if opcode == 0x25:
        return answer(be(0xFFFFFFFF, 4) + be(512, 4))
    if opcode == 0x9E and byte1 == 0x10:
        return answer(be(7814037167, 8) + be(512, 4) + bytes([0x01, 0x03]) + be(0x4000, 2) + bytes(16))
    if opcode == 0x4D:
        return answer(logPages[(byte2 & 0x3F, byte3)]) if (byte2 & 0x3F, byte3) in logPages else None
    if opcode in (0x1A, 0x5A):
        return mode_answer((None, opcode, byte1, byte2, byte3), modePages)
    if opcode == 0xA2:
        return answer(bytes(6) + be(3, 2) + bytes([0x00, 0x01, 0xEF]))
    if opcode == 0x1C and byte1 == 0x01:
        return answer(bytes([0x00, 0x00]) + be(3, 2) + bytes([0x00, 0x01, 0x3F]))
    if opcode == 0x1D:
        return answer()
    if opcode == 0xA3 and byte1 == 0x0C and byte2 == 0x01:
        return answer(one_command_support(byte3, [byte3, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00,
                                                  0x07]))
    return None


# ---- ATA drive answers ------------------------------------------------------

def ata_return(status=0x50, error=0x00, count=0, lba=0, device=0x40):
    """The registers a SAT layer returns: descriptor sense, RECOVERED ERROR
    00h/1Dh (ATA PASS-THROUGH INFORMATION AVAILABLE), the ATA Status Return
    descriptor. Given as a failing answer (CHECK CONDITION)."""
    lbas = [(lba >> (8 * i)) & 0xFF for i in range(6)]
    descriptor = bytes([0x09, 0x0C, 0x01, error, (count >> 8) & 0xFF, count & 0xFF, lbas[3], lbas[0], lbas[4],
                        lbas[1], lbas[5], lbas[2], device, status])
    return refused(bytes([0x72, 0x01, 0x00, 0x1D, 0, 0, 0, len(descriptor)]) + descriptor)


def paged_log(pages):
    """A general-purpose log from its pages (page number -> bytes), 512 each."""
    count = max(pages) + 1
    log = bytearray(512 * count)
    for number, data in pages.items():
        put(log, 512 * number, data)
    return bytes(log)


def statistics_page(number, statistics):
    """A page of the IDENTIFY DEVICE data or device statistics logs: the
    header qword (revision 1, page number), then qwords by offset with the
    supported and valid bits."""
    page = bytearray(512)
    put(page, 0, le(0x0001 | number << 16, 8))
    for offset, value in statistics.items():
        put(page, offset, le(value | 0xC000000000000000, 8))
    return bytes(page)


def page_list(number, pages):
    """Page 0 of a paged log: the header, the count at byte 8, the page numbers."""
    page = bytearray(512)
    put(page, 0, le(0x0001 | number << 16, 8))
    page[8] = len(pages)
    put(page, 9, bytes(pages))
    return bytes(page)


def farm_log(year=b"23", week=b"07"):
    """The FARM log's first two FARM pages: the header page (signature
    "FARMER" with the valid bits) and the drive information page, whose date
    field at byte 360 holds two ASCII digits of the year and two of the week."""
    header = bytearray(16384)
    put(header, 0, le(0xC000000000000000 | 0x4641524D4552, 8))
    put(header, 8, le(0xC000000000000000 | 4, 8))       # major version
    information = bytearray(16384)
    put(information, 0, le(0xC000000000000000 | 1, 8))   # page 1
    put(information, 360, year + week + bytes([0, 0, 0, 0xC0]))
    return bytes(header + information)


def vendor_identify_page(date):
    page = bytearray(512)
    put(page, 208, text(date, 8))
    return bytes(page)


def ata_answer(key, logs, smartLogs=None, vendorDate=None, identity=None):
    """Answers of a SATA drive by the ATA command it carries (from the trace):
    IDENTIFY, the vendor identify page (feature 9, signature DBh), SMART data,
    thresholds, return status and logs, READ NATIVE MAX, READ LOG EXT pages."""
    if key[0] != "ATA":
        return None
    command, feature, lbaLow, page = (key[1:] + (0, 0, 0, 0))[:4]
    if command == 0xEC and feature == 0:
        return answer(identity or identify())
    if command == 0xEC and lbaLow == 0xDB:
        return answer(vendor_identify_page(vendorDate)) if vendorDate else None
    if command == 0xB0:
        smart = {0xD0: smart_data(HDD_ATTRIBUTES), 0xD1: smart_thresholds(HDD_THRESHOLDS)}
        if feature in smart:
            return answer(smart[feature])
        if feature == 0xDA:
            return ata_return(lba=0xC24F00)
        if feature == 0xD5 and smartLogs and lbaLow in smartLogs:
            return answer(smartLogs[lbaLow])
        return None
    if command == 0x27:
        return ata_return(lba=7814037167)
    if command in (0x2F, 0x47) and lbaLow in logs:
        # At most a FARM page a read; the zeros the answer ends with are
        # the drive's fill of the buffer anyway.
        return answer(logs[lbaLow][512 * page:512 * page + 16384].rstrip(b"\0"))
    return None


def drive_logs(farm=True):
    """The general-purpose logs of a 4 TB drive: the directory, the IDENTIFY
    DEVICE data log (30h) and device statistics (04h), and the FARM log."""
    directory = {0x04: 8, 0x30: 9, 0x03: 4}
    logs = {
        0x30: paged_log({0: page_list(0, [0, 1, 2, 3]), 2: statistics_page(2, {8: 7814037168}),
                         3: statistics_page(3, {8: 0x7, 16: 0x2D})}),
        0x04: paged_log({0: page_list(0, [0, 1, 5]), 1: statistics_page(1, {8: 40, 16: 12345}),
                         5: statistics_page(5, {8: 36, 16: 30, 24: 47, 32: 18})}),
    }
    if farm:
        directory[0xA6] = 64
        logs[0xA6] = farm_log()
    logs[0x00] = log_directory(directory)
    return logs


# ---- RAID controllers -------------------------------------------------------
#
# A CSMI answer is the request's buffer from byte 20 on (after the header):
# the offsets below are buffer offsets less 20.

CSMI_DRIVER_INFO = 0xCC770001
CSMI_CONTROLLER_CONFIG = 0xCC770002
CSMI_CONTROLLER_STATUS = 0xCC770003
CSMI_RAID_INFO = 0xCC77000A
CSMI_RAID_CONFIG = 0xCC77000B
CSMI_PHY_INFO = 0xCC770014
CSMI_SSP = 0xCC770018
CSMI_STP = 0xCC770019
CSMI_SCSI_ADDRESS = 0xCC770021
CSMI_DEVICE_ADDRESS = 0xCC770022

SAS_ADDRESS = be(0x5000C50012345601, 8)
SATA_ADDRESS = be(0x5000C50012345602, 8)


def csmi_driver_info(name="rcraid", major=0, minor=89):
    body = bytearray(176)
    put(body, 0, text(name, 81).replace(b" ", b"\0"))
    put(body, 81, text("RAID driver", 81).replace(b" ", b"\0"))
    put(body, 170, le(major, 2) + le(minor, 2))
    return bytes(body)


def csmi_controller_config(flags=0x0A):
    body = bytearray(180)
    put(body, 0, le(0x1000, 4))     # base I/O address
    put(body, 152, le(flags, 4))    # SAS RAID, SATA RAID
    return bytes(body)


def csmi_raid_info(sets=1, drivesPerSet=2):
    return le(sets, 4) + le(drivesPerSet, 4) + bytes(92)


def csmi_raid_config(drives, dataType=0):
    """The fixed part (drive count at byte 35, data type at 36) and one
    136-byte entry per drive: model, serial, SAS address and LUN, usage."""
    body = bytearray(36)
    body[15] = len(drives)
    body[16] = dataType
    for model, serial, address, usage in drives:
        entry = bytearray(136)
        put(entry, 0, text(model, 40))
        put(entry, 48, text(serial, 40))
        put(entry, 88, address)
        entry[105] = usage
        body += entry
    return bytes(body)


def csmi_phy_info(phys):
    """The PHY count, then 64-byte entries from byte 24: port at 28, the
    attached device's identify at 36 (device type, protocols, SAS address,
    PHY identifier)."""
    body = bytearray(2052)
    body[0] = len(phys)
    for index, (port, deviceType, protocols, address) in enumerate(phys):
        entry = 4 + 64 * index
        body[entry + 28] = port
        body[entry + 36] = deviceType
        body[entry + 39] = protocols
        put(body, entry + 48, address)
        body[entry + 56] = index
    return bytes(body)


def csmi_ssp_reply(data=b"", sense=None):
    """SSP pass-through: data present and response (sense) at 96-100, the data
    byte count at 356 and the data at 360."""
    body = bytearray(340 + len(data))
    if sense is not None:
        body[76] = 0x02
        put(body, 78, be(len(sense), 2))
        put(body, 80, sense)
    put(body, 336, le(len(data), 4))
    put(body, 340, data)
    return bytes(body)


def csmi_stp_reply(data=b"", status=0x50, error=0x00):
    """STP pass-through: the status FIS at 68 (a register FIS), the data byte
    count at 152 and the data at 156."""
    body = bytearray(136 + len(data))
    put(body, 48, bytes([0x34, 0x00, status, error]))
    put(body, 132, le(len(data), 4))
    put(body, 136, data)
    return bytes(body)


# ---- writing ----------------------------------------------------------------

def write_seeds(folder, seeds):
    """Writes the seeds of a folder. A folder whose seeds are all written here
    is emptied first; in a folder that also holds seeds made otherwise, only
    the written ones ("gen_" names) are replaced."""
    path = os.path.join(TESTS, folder)
    os.makedirs(path, exist_ok=True)
    ownsFolder = not all(name.startswith("gen_") for name in seeds)
    for name in os.listdir(path):
        if ownsFolder or name.startswith("gen_"):
            os.remove(os.path.join(path, name))
    for name, data in seeds.items():
        with open(os.path.join(path, name), "wb") as out:
            out.write(data)


def smart_attribute_seeds():
    """The reads run three times (reader, printer, older reader): SMART READ
    DATA and READ THRESHOLDS each time, or the health log."""
    def ata(identity, data, thresholds):
        return answer(identity) + (answer(data) + thresholds) * 3

    hdd = ata(identify(), smart_data(HDD_ATTRIBUTES), answer(smart_thresholds(HDD_THRESHOLDS)))
    ssd = ata(identify("ZQ500VN001-2ZH1", "SSDTEST01", "SN01", ssd=True), smart_data(SSD_ATTRIBUTES),
              answer(smart_thresholds([(231, 10)])))
    return {
        "hdd_raw.bin": bytes([0x00]) + hdd,
        "hdd_analyzed.bin": bytes([0x02]) + hdd,
        "ssd_hybrid.bin": bytes([0x04]) + ssd,
        "hdd_thresholds_refused.bin": bytes([0x0C]) + ata(identify(), smart_data(HDD_ATTRIBUTES),
                                                          refused(fixed_sense(0x0B, 0x00, 0x00))),
        "nvme_health.bin": bytes([0x01]) + nvme_answers() + answer(nvme_health(sensors=(305, 315))) * 3,
    }


def smart_error_log_seeds():
    """IDENTIFY, the SMART log directory, the summary log; then the
    comprehensive log: the general-purpose directory and the pages of log
    03h, or (28-bit log forced) the SMART directory again, the first page of
    log 02h and the whole log."""
    smartDirectory = answer(log_directory({0x01: 1, 0x02: 2, 0x06: 1, 0x09: 1}))
    summary = answer(error_log_28({1: error_28(1000), 2: error_28(2000, hours=120)}, 2, 2))
    start = answer(identify()) + smartDirectory + summary
    # Index 2 on page 0: the walk goes back over slots 1 and 0, wraps to the
    # last page for slots 7 and 6 and stops at the error count 4.
    ext0 = error_log_48({0: error_48(5000), 1: error_48(6000, hours=210)}, 2, 4)
    ext1 = error_log_48({2: error_48(7000, hours=220), 3: error_48(0x123456789A, hours=230)}, 0, 0)
    extended = answer(log_directory({0x03: 2, 0x04: 1, 0x07: 1})) + answer(ext0) + answer(ext1)
    # Index 7 (page 1, slot 2), nine errors counted: every filled slot once.
    page0 = error_log_28({1: error_28(3000), 2: error_28(3100), 5: error_28(3500)}, 7, 9)
    page1 = error_log_28({1: error_28(4000), 2: error_28(4100)}, 0, 0)
    legacy = smartDirectory + answer(page0) + answer(page0 + page1)
    return {
        "extended.bin": bytes([0x00]) + start + extended,
        "extended_raw_verbose.bin": bytes([0x0E]) + start + extended,
        "legacy.bin": bytes([0x01]) + start + legacy,
        "legacy_raw.bin": bytes([0x03]) + start + legacy,
        "summary_wraps.bin": bytes([0x00]) + answer(identify()) + smartDirectory +
        answer(error_log_28({n: error_28(100 * n, hours=n) for n in range(1, 6)}, 1, 300)),
    }


def self_test_log_seeds():
    """The log is read by four readers (entries, failing LBAs, the newest
    failing LBA; then the progress printer and reader read the test in
    progress): ATA extended log 07h (directory, log, three times) or SMART log
    06h, then SMART READ DATA; SCSI log page 10h and REQUEST SENSE; NVMe log 06h."""
    running = answer(smart_data(HDD_ATTRIBUTES, selfTestStatus=0xF5))   # 50 % left
    extended = answer(log_directory({0x06: 1, 0x07: 1})) + answer(ext_self_test_log({
        0: (0x02, 0x00, 12000, 0xFFFFFFFFFFFF),
        1: (0x01, 0x70, 12100, 123456789),        # read element failed at LBA 123456789
        2: (0x81, 0x25, 12101, 0),                # captive short test, aborted
    }, 3))
    noGeneralLogs = identify(words={84: 0x6143, 87: 0x6143})
    legacy = answer(log_directory({0x01: 1, 0x06: 1})) + answer(smart_self_test_log({
        0: (0x02, 0x00, 11000, 0),
        1: (0x01, 0x70, 11500, 0x0ABCDEF),
    }, 2))
    page = answer(self_test_results_page([
        (2, 0, 20000, 0xFFFFFFFFFFFFFFFF, 0, 0, 0),
        (1, 7, 20100, 4000, 0x03, 0x11, 0x00),    # read element failed at LBA 4000
        (1, 15, 20200, 0xFFFFFFFFFFFFFFFF, 0, 0, 0),
    ]))
    progress = bytearray(fixed_sense(0x00, 0x04, 0x09))   # self-test in progress
    put(progress, 15, bytes([0x80]) + be(0x8000, 2))      # half done
    scsiProgress = answer(bytes(progress))
    nvmeLog = answer(nvme_self_test_log([(1, 0, 3900, None, 0, 0), (2, 7, 3950, 777, 2, 0x81)], current=1,
                                        completion=40))
    return {
        "ata_extended.bin": bytes([0x00]) + answer(identify()) + extended * 3 + running * 2,
        "ata_smart_log.bin": bytes([0x04]) + answer(noGeneralLogs) + legacy * 3 + running * 2,
        "scsi.bin": bytes([0x01]) + answer(inquiry()) + page * 4 + scsiProgress + page + scsiProgress,
        "nvme.bin": bytes([0x02]) + nvme_answers() + nvmeLog * 5,
        "nvme_verbose.bin": bytes([0x0E]) + nvme_answers() + nvmeLog * 5,
    }


def defect_list_seeds():
    """ATA: the pending count (SMART data and thresholds), the directory and
    the pending defects log 0Ch (or, with no count and no log 0Ch, the maker's
    log A9h), the maker's grown log A8h, the grown count. SCSI: the pending
    count, the supported pages and the pending page (header, then whole), the
    grown count, READ DEFECT DATA whole or in pieces, the background scan page."""
    smart = answer(smart_data(HDD_ATTRIBUTES)) + answer(smart_thresholds(HDD_THRESHOLDS))
    directory = answer(log_directory({0x07: 1, 0x0C: 1, 0xA8: 1, 0xA9: 1}))
    noPendingLog = answer(log_directory({0x07: 1, 0xA8: 1, 0xA9: 1}))
    pending = answer(pending_defects_log([(100, 1000), (110, 0x1234567890)]))
    grown = answer(maker_defect_log(2, [(50, 0x100000000), (60, 77), (0, 0), (70, 88)]))
    ata = answer(identify()) + smart + directory + pending + directory + grown + smart
    ataMakerPending = (answer(identify()) + refused(fixed_sense(0x0B, 0, 0)) + noPendingLog + noPendingLog +
                       answer(maker_defect_log(5, [(20, 0xABCDEF012345), (21, 4000)])) + noPendingLog +
                       answer(maker_defect_log(1, [(30, 500), (0, 7000), (31, 600)])) + smart)

    pendingPage = answer(log_page(0x15, [(0x0000, 0x03, be(2, 4)),
                                         (0x0001, 0x03, be(300, 4) + be(5000, 8)),
                                         (0x0002, 0x03, be(310, 4) + be(6000, 8))], subpage=1))
    pages = answer(supported_log_pages([(0x00, 0x00), (0x10, 0x00), (0x15, 0x00), (0x15, 0x01)]))
    longBlocks = [be(lba, 8) for lba in (100, 200, 0xFFFFFFFF0)]
    physical = [be(cylinder, 3) + bytes([head]) + be(sector, 4)
                for cylinder, head, sector in ((10, 0, 5), (11, 1, 0xFFFFFFFF))]
    scsiStart = answer(inquiry()) + pendingPage + pages + pendingPage * 2
    grownCount = answer(defect_data_12(0x0D, [], listLength=16))
    usage = [0xB7, 0x1F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x07]
    scan = answer(background_scan_page([(1200, 1, 0x03, 0x11, 0x00, 4096), (1300, 2, 0x03, 0x11, 0x00, 8192)]))
    whole = (grownCount + answer(defect_data_12(0x0B, [], listLength=24)) + refused() +
             refused(fixed_sense(0x05, 0x24, 0x00)) * 2 + answer(defect_data_12(0x0B, longBlocks)) + scan)
    pieces = (grownCount + answer(defect_data_12(0x0B, [], listLength=24)) + refused() +
              answer(one_command_support(0xB7, usage)) + answer(defect_data_12(0x0B, [], listLength=8)) +
              answer(defect_data_12(0x0B, longBlocks[:2])) + answer(defect_data_12(0x0B, longBlocks[2:])) + scan)
    oldDrive = (answer(inquiry(version=2)) + pendingPage + pages + pendingPage * 2 + refused() +
                answer(defect_data_10(0x1D, physical)[:4]) * 2 + answer(defect_data_10(0x1D, physical)) + scan)
    return {
        "ata.bin": bytes([0x00]) + ata,
        "ata_maker_pending.bin": bytes([0x40]) + ataMakerPending,
        "scsi_whole.bin": bytes([0x01 | 3 << 1 | 0x10]) + scsiStart + whole,
        "scsi_pieces.bin": bytes([0x01 | 3 << 1 | 0x10 | 0x40]) + scsiStart + pieces,
        "scsi_old_physical.bin": bytes([0x01 | 5 << 1 | 0x10 | 0x20]) + oldDrive,
    }


def nvme_log_seeds():
    """Identify Controller and Namespace for the record; the gather: Identify
    Controller, the self-test log, the volatile write cache feature, the
    security protocol list, Identify Namespace, the health log; the health
    printer's log; on the maker's SSD list D (PCI vendor F1A0h) the vendor
    temperature logs (health, extended SMART C4h, super-cap CFh) and the PCIe
    error log CBh."""
    def gather(controller, health, selfTest):
        protocols = bytes(6) + be(2, 2) + bytes([0x00, 0x01])
        return (answer(controller) + answer(nvme_identify_namespace()) + answer(controller) + answer(selfTest) +
                answer(le(1, 4)) + answer(protocols) + answer(nvme_identify_namespace()) + answer(health) * 2)

    selfTest = nvme_self_test_log([(1, 0, 3900, None, 0, 0), (2, 7, 3950, 777, 2, 0x81)])
    plain = gather(nvme_identify_controller(), nvme_health(sensors=(305, 315, 0, 320)), selfTest)
    listD = nvme_identify_controller("SSDD0000001", "SSDDTEST01", "D100")
    warm = nvme_health(temperature=350, used=120, warning=0x1F, hours=(1 << 100) + 5, sensors=(340, 345))
    vendorHealth = bytearray(warm)
    put(vendorHealth, 200, le(330, 2) + le(360, 2))        # board and controller temperatures
    extended = bytearray(512)
    put(extended, 0, le(2, 2))
    put(extended, 2, bytes([0xC2, 0, 0, 100, 100]) + le(341, 7))
    put(extended, 14, bytes([0xFD, 0, 0, 100, 100]) + le(355, 7))
    put(extended, 26, bytes([0xAB, 0, 0, 100, 100]) + le(12345, 7))
    superCap = le(310, 2) + le(325, 2)
    pcie = bytearray(76)
    for offset in range(4, 76, 4):
        put(pcie, offset, le(offset // 4, 4))
    vendor = (gather(listD, warm, nvme_self_test_log([])) + answer(bytes(vendorHealth)) + answer(bytes(extended)) +
              answer(superCap) + answer(bytes(pcie)))
    return {
        "plain.bin": bytes([0x00, 0x1B, 0xB1]) + plain,
        "plain_verbose.bin": bytes([0x03, 0x1B, 0xB1]) + plain,
        "maker_list_d.bin": bytes([0x01, 0xF1, 0xA0]) + vendor,
    }


def scsi_page_seeds():
    """A SAS drive answering the whole gather (VPD pages, capacities, log and
    mode pages, diagnostics, operation codes), the page listings and one mode
    page in all four page controls; the same drive with a 4096-byte format and
    verbose hex output; an old SCSI-2 drive without VPD or log pages."""
    target = "tests/operations/scsi_page_fuzzer"

    def bigBlocks(key):
        if key[:2] == ("SCSI", 0x9E):
            return answer(be(976754645, 8) + be(4096, 4) + bytes([0x03, 0x00]) + be(0, 2) + bytes(16))
        if key[:2] == ("SCSI", 0x25):
            return answer(be(976754645, 4) + be(4096, 4))
        return sas_answer(key)

    def old(key):
        if key[:3] in (("SCSI", 0x12, 0x00),):
            return answer(inquiry("KORVANE", "ZQ1000OLD", "0001", version=2))
        if key[:2] == ("SCSI", 0x25):
            return answer(be(1953525167, 4) + be(512, 4))
        if key[:2] in (("SCSI", 0x1A),):
            return sas_answer(key)
        return None

    return {
        "sas.bin": follow(target, bytes([0x00, 0x08]) + answer(inquiry()), sas_answer),
        "sas_4k_hex.bin": follow(target, bytes([0x07, 0x1C]) + answer(inquiry()), bigBlocks),
        "scsi2.bin": follow(target, bytes([0x00, 0x01]) + answer(inquiry("KORVANE", "ZQ1000OLD", "0001", version=2)),
                            old),
    }


def raid_csmi_seeds():
    """A controller with one RAID 1 set of a SAS and a SATA drive on four
    PHYs (the two drives, an expander, an empty one): counted, listed, a drive
    already open attached to it, and commands to each drive."""
    target = "tests/transport/raid_csmi_fuzz"
    sasInquiry = inquiry("KORVANE", "ZQ4000NE0001", "E004")
    phys = csmi_phy_info([(0, 0x10, 0x08, SAS_ADDRESS), (1, 0x10, 0x01, SATA_ADDRESS),
                          (2, 0x20, 0x02, be(0x5000C500AAAAAAAA, 8))])
    config = csmi_raid_config([("KORVANE ZQ4000NE0001", "SASTEST01", SAS_ADDRESS, 1),
                               ("ZQ4000VN006-3CW101", "ZA1TEST01", SATA_ADDRESS, 1)])
    # A driver that reports its RAID members without SAS addresses: the
    # drives behind the PHYs are asked who they are.
    anonymous = csmi_raid_config([("KORVANE ZQ4000NE0001", "SASTEST01", bytes(8), 1),
                                  ("ZQ4000VN006-3CW101", "ZA1TEST01", bytes(8), 1)])
    answers = {
        CSMI_DRIVER_INFO: csmi_driver_info(),
        CSMI_CONTROLLER_CONFIG: csmi_controller_config(),
        CSMI_CONTROLLER_STATUS: bytes(36),
        CSMI_RAID_INFO: csmi_raid_info(),
        CSMI_RAID_CONFIG: config,
        CSMI_PHY_INFO: phys,
        CSMI_SCSI_ADDRESS: bytes(19) + bytes([0]),
        CSMI_DEVICE_ADDRESS: bytes(4) + SATA_ADDRESS + bytes(8),
    }

    def controller(firstOnly, addressKnown=True, raidConfig=config, raidFlags=0x0A):
        asked = set()
        sspTurn = [0]

        def answer_for(key):
            # A drive attached by its own node answers through that node.
            if key[0] == "SCSI":
                return sas_answer(key)
            if key[0] == "ATA":
                return answer(identify()) if key[1] == 0xEC else None
            code = key[1]
            if code == CSMI_RAID_CONFIG:
                return answer(raidConfig)
            if code == CSMI_CONTROLLER_CONFIG:
                return answer(csmi_controller_config(raidFlags))
            if code == CSMI_DRIVER_INFO:
                # Controller 0 answers, the others do not exist.
                if firstOnly and CSMI_DRIVER_INFO in asked:
                    return refused(le(3, 4))   # invalid parameter
                asked.add(code)
            if code == CSMI_DEVICE_ADDRESS and not addressKnown:
                return refused(le(1, 4))
            if code == CSMI_SSP:
                sspTurn[0] += 1
                return answer(csmi_ssp_reply(sasInquiry if sspTurn[0] % 2 else vpd_page(0x80, text("SASTEST01", 20))))
            if code == CSMI_STP:
                return answer(csmi_stp_reply(identify()))
            return answer(answers[code]) if code in answers else None
        return answer_for

    def drive_answers(key):
        if key[0] != "IOCTL":
            return None
        if key[1] == CSMI_SSP:
            return answer(csmi_ssp_reply(sasInquiry))
        if key[1] == CSMI_STP:
            return answer(csmi_stp_reply(identify()))
        return None

    senseReply = answer(csmi_ssp_reply(sense=fixed_sense(0x05, 0x24, 0x00)))
    return {
        "count.bin": follow(target, bytes([0x00]), controller(True)),
        "list_verbose.bin": follow(target, bytes([0x0D]), controller(True)),
        "attach_sata.bin": follow(target, bytes([0x12]), controller(True)),
        "attach_by_phy.bin": follow(target, bytes([0x02]), controller(True, addressKnown=False, raidFlags=0)),
        "count_by_identity.bin": follow(target, bytes([0x00]), controller(True, raidConfig=anonymous)),
        "list_by_identity.bin": follow(target, bytes([0x01]), controller(True, raidConfig=anonymous)),
        "commands_sas.bin": bytes([0x03]) + answer(csmi_ssp_reply(be(7814037167, 8) + be(512, 4) + bytes(20))) +
        answer(csmi_ssp_reply(sasInquiry)) + senseReply,
        "commands_sata.bin": follow(target, bytes([0x17]), drive_answers),
        # STP answered with SCSI EMULATION, the SAT CDB refused as an unknown
        # opcode: the legacy pass-through CDB carries the IDENTIFY.
        "commands_emulated.bin": bytes([0x13]) + refused(le(2011, 4)) +
        answer(csmi_ssp_reply(sense=fixed_sense(0x05, 0x20, 0x00))) + answer(csmi_ssp_reply(identify())),
    }


def raid_ciss_seeds():
    """A Smart Array style controller with a SAS and a SATA drive: the open of
    each drive by its place in REPORT PHYSICAL LUNS (the drive's own
    identification follows), and the scan of the controller."""
    target = "tests/transport/raid_ciss_fuzz"
    luns = be(16, 4) + bytes(4) + bytes([0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x01]) + \
        bytes([0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x02])

    def drive(sata):
        turn = [0]

        def answer_for(key):
            if key[0] == "IOCTL" and key[1] == 0x80084201:
                return answer(bytes([0x00, 0x03, 0x00, 0x00]) + le(0x3239103C, 4))
            if key[0] not in ("SCSI", "ATA"):
                return None
            if key[1] == 0xC3:
                return answer(luns)
            if sata:
                if key[1] == 0x12 and key[2] == 0x00:
                    return answer(inquiry("ATA", "ZQ4000VN006-3CW1", "SC60", version=5))
                if key[1] == 0x12 and key[2] == 0x01 and key[3] == 0x00:
                    return answer(supported_vpd([0x80, 0x83, 0x89]))
                if key[1] == 0x12 and key[2] == 0x01 and key[3] == 0x89:
                    return answer(vpd_page(0x89, bytes(4) + text("ATA", 8) + text("SATL", 16) + text("0001", 4) +
                                           bytes([0x34]) + bytes(19) + bytes([0xEC, 0, 0, 0]) + identify()))
            if key[0] == "ATA":
                return answer(identify()) if sata and key[1] == 0xEC else None
            turn[0] += 1
            return sas_answer(key)
        return answer_for


    return {
        "open_sas.bin": follow(target, bytes([0x00, 0x00]), drive(False)),
        "open_sata_verbose.bin": follow(target, bytes([0x03, 0x01]), drive(True)),
        "scan.bin": follow(target, bytes([0x04, 0x00]), drive(False)),
    }


def drive_age_seeds():
    """The manufacture date from each source: the FARM log of an ATA drive's
    information; the vendor identify page ("YYWW" and "MMDDYYYY") when the
    drive keeps no FARM log; a listed FARM log that cannot be read; a SCSI
    drive's start-stop cycle page."""
    target = "tests/orvik/drive_age_fuzzer"
    smartLogs = {0x00: log_directory({0x01: 1, 0x06: 1})}

    def ata(logs, vendorDate=None, failFarm=False):
        def answer_for(key):
            if failFarm and key[:2] in (("ATA", 0x2F), ("ATA", 0x47)) and key[3] == 0xA6:
                return refused(fixed_sense(0x03, 0x11, 0x00))
            return ata_answer(key, logs, smartLogs, vendorDate)
        return answer_for

    start = bytes([0x00]) + answer(identify())
    return {
        "ata_farm.bin": follow(target, start, ata(drive_logs())),
        "ata_vendor_week.bin": follow(target, start, ata(drive_logs(farm=False), "2307")),
        "ata_vendor_date_verbose.bin": follow(target, bytes([0x04]) + answer(identify()),
                                              ata(drive_logs(farm=False), "02152023")),
        "ata_farm_unreadable.bin": follow(target, start, ata(drive_logs(), failFarm=True)),
        "scsi.bin": follow(target, bytes([0x01]) + answer(inquiry()), sas_answer),
    }


def workload_answer(records, dataLength=None):
    """An answer of the workload log from record index n on: bytes 2-3 the
    data length, then records of a 4-byte header (byte 3 the payload
    length) and the payload."""
    body = b"".join(bytes([0x00, kind, 0x00, len(payload)]) + payload for kind, payload in records)
    length = len(body) if dataLength is None else dataLength
    return bytes([0x00, 0x00]) + be(length, 2) + body


def workload_header(total, ata=True):
    """The header answer (record index 0): the data length, the record
    total at bytes 28-29 (ATA, 16 bits) or 26-29 (SCSI, 32 bits)."""
    page = bytearray(64)
    put(page, 2, be(60, 2))
    put(page, 4, text("KORVANE WORKLOAD", 16))
    if ata:
        put(page, 28, be(total, 2))
    else:
        put(page, 26, be(total, 4))
    return bytes(page)


def vendor_log_pull_seeds():
    """Each pull on the maker's drives: the long-command-timer log (ATA log
    ADh, SCSI page 3Dh/02h), the workload log in its two forms (ATA log D3h by
    record index, SCSI page 36h), the FARM log printed (ATA) and saved (SCSI),
    the field event log (B1h) and the health log (A2h) saved."""
    target = "tests/vendor/vendor_log_pull_fuzzer"
    lct = paged_log({0: bytes([0x01, 0x00]) + text("LCT", 6) + le(3, 4),
                     1: le(0x2AB, 4) + le(12345678, 8) + bytes([0x25, 0, 0, 0x08]) + le(1000, 6)})
    records = [(0x01, bytes(range(12))), (0x02, bytes(range(20))), (0x01, bytes(8))]
    logs = {
        0x00: log_directory({0xAD: 2, 0xD3: 16, 0xA6: 64, 0xB1: 1, 0xA2: 6, 0x04: 8}),
        0xAD: lct,
        0xA6: farm_log(),
        0xB1: paged_log({0: bytes([0x01, 0x00]) + le(2, 2) + bytes(range(1, 64))}),
        0xA2: paged_log({n: bytes([n]) * 512 for n in range(6)}),
    }

    def ata(key):
        if key[:2] in (("ATA", 0x2F), ("ATA", 0x47)) and key[3] == 0xD3:
            index = key[2]
            return answer(workload_header(4) if index == 0 else workload_answer(records[index - 1:index + 1]))
        return ata_answer(key, logs)

    def scsi():
        workloadReads = [0]
        pages = dict(sas_log_pages())
        pages[(0x00, 0xFF)] = supported_log_pages([(0x00, 0x00), (0x3D, 0x02), (0x3D, 0x03), (0x36, 0x00),
                                                   (0x00, 0xFF)])
        pages[(0x3D, 0x02)] = log_page(0x3D, [(0x0000, 0x03, be(3, 4) + be(0x2AB, 4) + be(12345678, 8))], subpage=2)
        pages[(0x3D, 0x03)] = log_page(0x3D, [(0x0000, 0x03, be(0xC000464152 << 8 | 0x4D, 8)),
                                              (0x0001, 0x03, bytes(56))], subpage=3)

        def answer_for(key):
            if key[:2] == ("SCSI", 0x4D) and key[3] & 0x3F == 0x36:
                workloadReads[0] += 1
                if workloadReads[0] == 1:
                    return answer(bytes([0x36, 0x00]) + workload_header(3, ata=False)[2:])
                return answer(bytes([0x36, 0x00]) + workload_answer(records[:2])[2:])
            return sas_answer(key, logPages=pages)
        return answer_for

    ataStart = answer(identify())
    scsiStart = answer(inquiry())
    return {
        "lct_ata.bin": follow(target, bytes([0x00, 0x00, 0x00]) + ataStart, ata),
        "lct_scsi.bin": follow(target, bytes([0x08, 0x00, 0x00]) + scsiStart, scsi()),
        "workload_ata.bin": follow(target, bytes([0x01, 0x02, 0x00]) + ataStart, ata),
        "workload_ata_whole_answers.bin": follow(target, bytes([0x12, 0x00, 0x00]) + ataStart, ata),
        "workload_scsi.bin": follow(target, bytes([0x09, 0x00, 0x00]) + scsiStart, scsi()),
        "farm_printed_ata.bin": follow(target, bytes([0x03, 0x00, 0x00]) + ataStart, ata),
        "farm_saved_scsi.bin": follow(target, bytes([0x0C, 0x00, 0x00]) + scsiStart, scsi()),
        "field_events_ata.bin": follow(target, bytes([0x05, 0x00, 0x00]) + ataStart, ata),
        "health_ata.bin": follow(target, bytes([0x26, 0x04, 0x00]) + ataStart, ata),
    }


def sized(data):
    data = data.encode() if isinstance(data, str) else bytes(data)
    return be(len(data), 2) + data


def host_entry(kind, path, content=""):
    return bytes([kind]) + sized(path) + sized(content)


def host_drive(adapterFolder, devicesPath, busFolder, identity, version="3.0\n", scsiType="0\n"):
    """One SCSI device of the host tree as the Linux sysfs shows it: its
    folder with type and inquiry, its sg0 and sda nodes and their class links,
    the adapter's identity files and its driver link with the module version."""
    device = "/sys/devices/" + devicesPath
    depth = adapterFolder.count("/") + 2
    entries = [
        host_entry(0, device + "/type", scsiType),
        host_entry(0, device + "/inquiry", inquiry()),
        host_entry(0, device + "/scsi_generic/sg0/dev", "21:0\n"),
        host_entry(0, device + "/block/sda/dev", "8:0\n"),
        host_entry(1, "/sys/class/scsi_generic/sg0", "../../devices/" + devicesPath + "/scsi_generic/sg0"),
        host_entry(1, "/sys/class/block/sda", "../../devices/" + devicesPath + "/block/sda"),
        host_entry(1, "/sys/devices/" + adapterFolder + "/driver", "../" * depth + busFolder),
        host_entry(0, "/sys/" + busFolder + "/module/version", version),
        host_entry(0, "/dev/sg0"),
        host_entry(0, "/dev/sda"),
    ]
    entries += [host_entry(0, "/sys/devices/" + adapterFolder + "/" + name, value) for name, value in identity]
    return b"".join(entries)


OS_FILES = (host_entry(0, "/etc/os-release", 'NAME="Debian GNU/Linux"\nPRETTY_NAME="Debian GNU/Linux 12 (bookworm)"\n') +
            host_entry(0, "/etc/mtab", "/dev/sda1 /boot ext4 rw 0 0\n/dev/sda2 /share ext4 rw,noatime 0 0\n"
                                       "/dev/sdaa1 /other ext4 rw 0 0\n"))


def host_file_seeds():
    """A SATA drive on an AHCI port, a USB bridge, a FireWire unit and a SAS
    adapter, each with the mount table and the release files; an old system
    with only a distribution file and an issue file."""
    sata = host_drive("pci0000:00/0000:00:1f.2", "pci0000:00/0000:00:1f.2/ata1/host0/target0:0:0/0:0:0:0",
                      "bus/pci/drivers/ahci", [("vendor", "0x8086\n"), ("device", "0x2922\n"), ("revision", "0x02\n")])
    usb = host_drive("pci0000:00/0000:00:14.0/usb1/1-1", "pci0000:00/0000:00:14.0/usb1/1-1/1-1:1.0/host0/"
                     "target0:0:0/0:0:0:0", "bus/usb/drivers/usb-storage",
                     [("idVendor", "0bc2\n"), ("idProduct", "ab38\n"), ("bcdDevice", "0100\n")], version="")
    firewire = host_drive("fw1/fw1.0", "fw1/fw1.0/host0/target0:0:0/0:0:0:0", "bus/firewire/drivers/firewire_sbp2",
                          [("modalias", "ieee1394:ven0000D04Bmo00000001sp0000609Ever00010483\n")])
    sas = host_drive("pci0000:00/0000:00:03.0/0000:02:00.0", "pci0000:00/0000:00:03.0/0000:02:00.0/host0/port-0:0/"
                     "end_device-0:0/target0:0:0/0:0:0:0", "bus/pci/drivers/mpt3sas",
                     [("vendor", "0x1000\n"), ("device", "0x0097\n"), ("revision", "0x02\n")], version="35.100.00.00\n")
    old = (host_entry(0, "/etc/korvane-release", "Korvane NAS OS release 4.2\n") +
           host_entry(0, "/etc/lsb-release", "DISTRIB_ID=Korvane\n") + host_entry(0, "/etc/issue", "Welcome\n"))
    release = sized("6.1.0-13-amd64")
    return {
        "sata_generic.bin": bytes([0x02]) + release + sata + OS_FILES,
        "sata_block.bin": bytes([0x03]) + release + sata + OS_FILES,
        "usb.bin": bytes([0x02]) + release + usb + OS_FILES,
        "firewire.bin": bytes([0x02]) + sized("2.6.32.12-1") + firewire + OS_FILES,
        "sas_old_system.bin": bytes([0x02]) + sized("4.4.302+") + sas + old,
        "other_kernel.bin": bytes([0x00]) + sized("13.2-RELEASE") + OS_FILES,
    }


# ---- logs read from files ---------------------------------------------------

def uds_segment(traceId, number, total, data, kind=0, value8=0x00210D05):
    """One segment of a UDS trace dump: the 64-byte header (type 06h with the
    kind in its high byte, header kind 0006h, the value at 8, the marker at
    44, trace identifier, segment number, trace total and data length), the
    data, and the 16-byte trailer repeating them after its magic."""
    header = bytearray(64)
    put(header, 0, le(0x06 | kind << 8, 2) + le(0x0006, 2))
    put(header, 8, le(value8, 4))
    put(header, 44, bytes([0x6C, 0x59, 0x1D, 0x7C]))
    put(header, 48, le(traceId, 2) + le(number, 2))
    put(header, 56, le(total, 4) + le(len(data), 4))
    trailer = le(0xC695D1C7, 4) + le(traceId, 2) + le(number, 2) + le(total, 4) + le(len(data), 4)
    return bytes(header) + bytes(data) + trailer


def uds_session(traceId, firstNumber, lengths, kind=0, total=None):
    total = sum(lengths) if total is None else total
    return b"".join(uds_segment(traceId, firstNumber + index, total, bytes([0x5A]) * length, kind)
                    for index, length in enumerate(lengths))


def uds_seeds():
    """Dumps of several segments and sessions, numbered across the sessions;
    typed sessions whose totals the first segment of their kind sets; and
    dumps that pass every segment check and fail one of the session checks."""
    return {
        "gen_three_segments.bin": uds_session(1, 0, [256, 256, 100]),
        "gen_two_sessions.bin": uds_session(1, 0, [128, 128]) + uds_session(2, 2, [64, 64, 10]),
        "gen_typed_sessions.bin": uds_session(3, 0, [200, 200], kind=1) + uds_session(4, 2, [100, 50], kind=2),
        "gen_count_short.bin": uds_session(1, 0, [128, 128], total=300),
        "gen_numbering_gap.bin": uds_session(1, 0, [64, 64]) + uds_session(2, 3, [32]),
        "gen_last_longer.bin": uds_session(1, 0, [64, 80]),
    }


def frame_report_seeds():
    """The frame reports and SM2 logs of the frame versions the frame seeds
    hold and this folder did not: each frame alone (flags 1: the frame area,
    detail), and an SM2 log made of the SMART and tester blocks of the
    version-1200 log followed by two frames of the version."""
    folder = os.path.join(TESTS, "parser", "fuzz")
    with open(os.path.join(folder, "frame_report_seeds", "log_1200_8.bin"), "rb") as source:
        blocks = source.read()[2:2 + 1024]
    seeds = {}
    frames = os.path.join(folder, "frame_seeds")
    for name in sorted(os.listdir(frames)):
        if not name.startswith("frame_"):
            continue
        with open(os.path.join(frames, name), "rb") as source:
            frame = source.read()[2:]
        version = name[len("frame_"):-len(".bin")]
        if not os.path.exists(os.path.join(folder, "frame_report_seeds", name)):
            seeds[f"gen_report_{version}.bin"] = bytes([0x03, 0x01]) + frame
        if not os.path.exists(os.path.join(folder, "frame_report_seeds", "log_" + version + ".bin")):
            seeds[f"gen_log_{version}.bin"] = bytes([0x03, 0x02]) + blocks + frame * 2
    return seeds


TARGETS = {
    "operations/fuzz/smart_attribute_seeds": smart_attribute_seeds,
    "operations/fuzz/smart_error_log_seeds": smart_error_log_seeds,
    "operations/fuzz/self_test_log_seeds": self_test_log_seeds,
    "operations/fuzz/defect_list_seeds": defect_list_seeds,
    "operations/fuzz/nvme_log_seeds": nvme_log_seeds,
    "operations/fuzz/scsi_page_seeds": scsi_page_seeds,
    "transport/fuzz/raid_csmi_seeds": raid_csmi_seeds,
    "transport/fuzz/raid_ciss_seeds": raid_ciss_seeds,
    "orvik/fuzz/drive_age_seeds": drive_age_seeds,
    "vendor/fuzz/vendor_log_pull_seeds": vendor_log_pull_seeds,
    "transport/fuzz/host_file_seeds": host_file_seeds,
    "vendor/fuzz/uds_seeds": uds_seeds,
    "parser/fuzz/frame_report_seeds": frame_report_seeds,
}

if __name__ == "__main__":
    for folder, build in TARGETS.items():
        write_seeds(folder, build())
