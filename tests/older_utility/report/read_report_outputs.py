#!/usr/bin/env python3
"""Reads outputs of the report printers with Python's own readers.

  read_report_outputs.py literal FILE   the file's text through ast.literal_eval,
                                        printed back as compact JSON
  read_report_outputs.py json FILE      the file through json.loads (strict),
                                        printed back as compact JSON
  read_report_outputs.py csv FILE       the file through the csv module (strict
                                        quoting), one JSON list per record
  read_report_outputs.py columns FILE   as csv; the records come in pairs (a
                                        line of keys, a line of values) that
                                        must have one field per key
  read_report_outputs.py metrics FILE   the file through the exposition-format
                                        parser of prometheus_client, one line per
                                        sample: name, labels as sorted JSON, value;
                                        a name and label set seen twice is refused
A text the reader refuses ends the run with status 1 and the reader's message.
Texts are read as UTF-8 (CSV: bytes that are no UTF-8 are carried through).
"""
import ast
import csv
import json
import sys

from prometheus_client.parser import text_string_to_metric_families


def compact(value):
    return json.dumps(value, ensure_ascii=False, separators=(",", ":"))


def read_literal(path):
    with open(path, encoding="utf-8") as output:
        print(compact(ast.literal_eval(output.read())))


def read_json(path):
    with open(path, encoding="utf-8") as output:
        print(compact(json.loads(output.read())))


def csv_records(path):
    with open(path, encoding="utf-8", errors="surrogateescape", newline="") as output:
        return list(csv.reader(output, strict=True))


def show(record):
    return json.dumps(record, ensure_ascii=False, separators=(",", ":")).encode(
        "utf-8", errors="surrogateescape").decode("utf-8", errors="replace")


def read_csv(path):
    for record in csv_records(path):
        print(show(record))


def read_columns(path):
    records = csv_records(path)
    for keys, values in zip(records[0::2], records[1::2]):
        if len(keys) != len(values):
            raise ValueError(f"{len(keys)} keys over {len(values)} values: {keys} / {values}")
    for record in records:
        print(show(record))


def read_metrics(path):
    # Universal line ends, as a line reader of the page takes it: a carriage
    # return inside a line splits it.
    with open(path, encoding="utf-8") as output:
        text = output.read()
    seen = set()
    for family in text_string_to_metric_families(text):
        for sample in family.samples:
            series = (sample.name, tuple(sorted(sample.labels.items())))
            if series in seen:
                raise ValueError(f"duplicate series {sample.name} {compact(sample.labels)}")
            seen.add(series)
            labels = json.dumps(sample.labels, sort_keys=True, ensure_ascii=False, separators=(",", ":"))
            print(f"{sample.name} {labels} {sample.value!r}")


READERS = {"literal": read_literal, "json": read_json, "csv": read_csv, "columns": read_columns,
           "metrics": read_metrics}


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in READERS:
        sys.exit(__doc__)
    try:
        READERS[sys.argv[1]](sys.argv[2])
    except Exception as error:  # the reader's own refusal
        print(f"refused: {error!r}")
        sys.exit(1)


if __name__ == "__main__":
    main()
