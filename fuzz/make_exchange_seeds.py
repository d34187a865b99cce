#!/usr/bin/env python3
"""Writes the seeds of exchange_fuzz into fuzz/corpus/exchange/.

Each seed is an operation byte and a script of datagrams in the format
exchange_fuzz.cpp describes: a flags byte, a two-byte length, the bytes.
Replies are SNMPv1 Responses encoded here; the flag STAMP gives them the
request id of the request they follow.

  fuzz/make_exchange_seeds.py
"""
import os
import struct

STAMP, OTHER_PORT, LAST, CUT = 0x01, 0x02, 0x04, 0x08
GET, GET_NEXT, SET, WALK = 0, 1, 2, 3
SYS_NAME, SYS_CONTACT, SYS_LOCATION = "1.3.6.1.2.1.1.5.0", "1.3.6.1.2.1.1.4.0", "1.3.6.1.2.1.1.6.0"
COLUMN = "1.3.6.1.2.1.25.2.3.1.3"


def length(n):
    if n < 0x80:
        return bytes([n])
    octets = n.to_bytes((n.bit_length() + 7) // 8, "big")
    return bytes([0x80 | len(octets)]) + octets


def tlv(tag, content):
    return bytes([tag]) + length(len(content)) + content


def integer(value, tag=0x02):
    size = 1
    while not -(1 << (8 * size - 1)) <= value < (1 << (8 * size - 1)):
        size += 1
    return tlv(tag, value.to_bytes(size, "big", signed=True))


def octets(text):
    return tlv(0x04, text.encode())


def oid(text):
    arcs = [int(a) for a in text.split(".")]
    out = bytearray([40 * arcs[0] + arcs[1]])
    for arc in arcs[2:]:
        chunk = [arc & 0x7F]
        arc >>= 7
        while arc:
            chunk.append(0x80 | (arc & 0x7F))
            arc >>= 7
        out += bytes(reversed(chunk))
    return tlv(0x06, bytes(out))


def response(bindings, error=0, index=0, request_id=1, pdu=0xA2, version=0):
    vbs = b"".join(tlv(0x30, oid(name) + value) for name, value in bindings)
    body = integer(request_id) + integer(error) + integer(index) + tlv(0x30, vbs)
    return tlv(0x30, integer(version) + octets("public") + tlv(pdu, body))


def datagram(flags, data):
    return bytes([flags]) + struct.pack(">H", len(data)) + data


def seed(operation, retries, objects, *datagrams):
    head = operation | (retries << 2) | ((objects - 1) << 4)
    return bytes([head]) + b"".join(datagrams)


def answer(*bindings, **kwargs):
    return datagram(STAMP | LAST, response(list(bindings), **kwargs))


silent_try = datagram(LAST, b"")
name, contact, location = (SYS_NAME, octets("printer")), (SYS_CONTACT, octets("desk")), (
    SYS_LOCATION, octets("hall"))
row = lambda index, value: (f"{COLUMN}.{index}", integer(value))

SEEDS = {
    "get_answered": seed(GET, 0, 1, answer(name)),
    "get_three_in_order": seed(GET, 0, 3, answer(name, contact, location)),
    "get_swapped_then_answered": seed(GET, 1, 2, datagram(STAMP, response([contact, name])),
                                      answer(name, contact)),
    "get_other_object": seed(GET, 0, 1, answer(contact)),
    "get_wrong_id_then_answered": seed(GET, 0, 1, datagram(0, response([name], request_id=7)),
                                       answer(name)),
    "get_cut": seed(GET, 1, 1, datagram(STAMP | LAST | CUT, response([name]))),
    "get_other_port": seed(GET, 0, 1, datagram(STAMP | OTHER_PORT | LAST, response([name]))),
    "get_no_such_name": seed(GET, 0, 2, answer(name, contact, error=2, index=2)),
    "get_bad_error_index": seed(GET, 0, 2, answer(name, contact, error=2, index=5)),
    "get_silent_then_answered": seed(GET, 2, 1, silent_try, silent_try, answer(name)),
    "get_echoed_request": seed(GET, 0, 1, datagram(STAMP | LAST, response([name], pdu=0xA0))),
    "get_v2c_reply": seed(GET, 0, 1, datagram(STAMP | LAST, response([name], version=1))),
    "get_next_answered": seed(GET_NEXT, 0, 2, answer(contact, location)),
    "set_answered": seed(SET, 0, 1, answer(name)),
    "set_refused": seed(SET, 0, 1, answer(name, error=3, index=1)),
    "walk_three_rows": seed(WALK, 0, 1, answer(row(1, 10)), answer(row(2, 20)), answer(row(3, 30)),
                            answer((SYS_NAME, octets("past the column")))),
    "walk_no_such_name_end": seed(WALK, 0, 1, answer(row(1, 10)), answer(row(1, 10), error=2, index=1)),
    "walk_two_groups": seed(WALK, 0, 1, answer(row("1.1", 1)), answer(row("1.2", 2)),
                            answer(row("2.1", 3)), answer(row("2.2", 4))),
    "walk_not_increasing": seed(WALK, 0, 1, answer(row(2, 20)), answer(row(1, 10))),
    "walk_end_of_mib_view": seed(WALK, 0, 1, answer(row(1, 10)),
                                 answer((f"{COLUMN}.2", bytes([0x82, 0x00])), version=1)),
}

if __name__ == "__main__":
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "exchange")
    os.makedirs(folder, exist_ok=True)
    for seed_name, data in SEEDS.items():
        with open(os.path.join(folder, seed_name + ".bin"), "wb") as out:
            out.write(data)
