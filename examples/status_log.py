#!/usr/bin/env python3
"""A status logger: the robot's six values and when each was answered, as CSV, every few
seconds until Ctrl-C (or COUNT rows).

    python3 examples/status_log.py 192.168.1.23 status.csv [EVERY_SECONDS] [COUNT]
"""
import csv
import sys
import time

import roxu

FIELDS = ["battery", "busy", "ball", "bone", "distance", "cliff"]

address = sys.argv[1] if len(sys.argv) > 1 else "127.0.0.1"
path = sys.argv[2] if len(sys.argv) > 2 else "status.csv"
every = float(sys.argv[3]) if len(sys.argv) > 3 else 5.0
count = int(sys.argv[4]) if len(sys.argv) > 4 else None

with roxu.Robot(address) as robot, open(path, "w", newline="") as out:
    writer = csv.writer(out)
    writer.writerow(["time"] + FIELDS)
    rows = 0
    try:
        while count is None or rows < count:
            status = robot.status()
            # An unanswered value stays empty in its cell.
            writer.writerow([time.strftime("%Y-%m-%dT%H:%M:%S")] +
                            ["" if getattr(status, f) is None else int(getattr(status, f))
                             for f in FIELDS])
            out.flush()
            rows += 1
            if count is None or rows < count:
                time.sleep(every)
    except KeyboardInterrupt:
        pass
print(rows, "rows in", path)
