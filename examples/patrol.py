#!/usr/bin/env python3
"""Patrol until the ball is seen: walk ahead, turn away from what comes close, and stop and
greet once the pink ball is in sight.

    python3 examples/patrol.py 192.168.1.23 [SECONDS]
"""
import sys
import time

import roxu

TOO_CLOSE_MM = 300
GREET = "L_PHUMAN.M_GREET.S_HI.stand"

address = sys.argv[1] if len(sys.argv) > 1 else "127.0.0.1"
seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 60.0

with roxu.Robot(address) as robot:  # leaving the block stops the walk, Ctrl-C too
    robot.stand()
    robot.walk("fwd")
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        status = robot.status()
        if status.ball:
            print("ball seen, battery", status.battery)
            robot.stop()
            robot.play(GREET)
            break
        if status.distance is not None and status.distance < TOO_CLOSE_MM:
            robot.turn_left()
            time.sleep(1.0)
            robot.walk("fwd")
    else:
        print("no ball in", seconds, "s")
