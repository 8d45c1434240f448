#!/usr/bin/env python3
"""Reads outputs of the report printers with Python's own readers.

  read_report_outputs.py literal FILE   the file's text through ast.literal_eval,
                                        printed back as compact JSON
  read_report_outputs.py metrics FILE   the file through the exposition-format
                                        parser of prometheus_client, one line per
                                        sample: name, labels as sorted JSON, value
A text the reader refuses ends the run with status 1 and the reader's message.
"""
import ast
import json
import sys

from prometheus_client.parser import text_string_to_metric_families


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("literal", "metrics"):
        sys.exit(__doc__)
    with open(sys.argv[2], encoding="utf-8") as output:
        text = output.read()
    try:
        if sys.argv[1] == "literal":
            print(json.dumps(ast.literal_eval(text), ensure_ascii=False, separators=(",", ":")))
            return
        for family in text_string_to_metric_families(text):
            for sample in family.samples:
                labels = json.dumps(sample.labels, sort_keys=True, ensure_ascii=False, separators=(",", ":"))
                print(f"{sample.name} {labels} {sample.value!r}")
    except Exception as error:  # the reader's own refusal
        print(f"refused: {error!r}")
        sys.exit(1)


if __name__ == "__main__":
    main()
