#!/usr/bin/env python3
"""Checks what `orvalink --json` printed against the output schema.

    check_output_schema.py SCHEMA FILE

FILE holds one JSON document, or one document per line (several devices).
Prints each document's faults and exits 1 when there are any, 3 when the
jsonschema module is missing (Debian: python3-jsonschema), 0 otherwise.
"""
import json
import sys

try:
    from jsonschema import Draft202012Validator
except ImportError:
    print("python3-jsonschema is not installed (scripts/install-deps test)")
    sys.exit(3)


def documents(text):
    try:
        return [json.loads(text)]
    except json.JSONDecodeError:
        return [json.loads(line) for line in text.splitlines() if line.strip()]


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        schema = json.load(f)
    Draft202012Validator.check_schema(schema)
    validator = Draft202012Validator(schema)
    with open(sys.argv[2], encoding="utf-8") as f:
        text = f.read()
    try:
        docs = documents(text)
    except json.JSONDecodeError as error:
        print(f"not JSON: {error}")
        return 1
    faults = 0
    for number, doc in enumerate(docs, 1):
        for error in validator.iter_errors(doc):
            path = "/".join(str(part) for part in error.absolute_path)
            print(f"document {number}, at /{path}: {error.message[:300]}")
            faults += 1
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
