#!/usr/bin/env python3
"""A dance for a troupe: every robot gets each step together, and the group waits for the
busiest before the next one.

    python3 examples/troupe_dance.py 10.0.1.5 10.0.1.6 10.0.1.7
"""
import sys

import roxu

DANCE = """
send stand
wait idle
repeat 2
  look up-left
  look up-right
end
play L_PHUMAN.M_GREET.S_HI.stand
wait idle
send fwd
sleep 2000
send stop sit
"""

addresses = sys.argv[1:] or ["127.0.0.1"]
with roxu.Troupe(addresses) as troupe:
    troupe.run(DANCE, trace=print)
    for status in troupe.status():
        print(status.address, status)
