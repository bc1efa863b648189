#!/usr/bin/env python3
"""Yardstick: reads all of standard input with json.load and writes it back compact.

json.dumps and one write, not json.dump: json.dump streams through the encoder written in
Python, several times slower than the C encoder that json.dumps uses.
"""

import json
import sys

document = json.load(sys.stdin.buffer)
sys.stdout.write(json.dumps(document, separators=(",", ":"), ensure_ascii=False))
