#!/usr/bin/env python3
"""Connects this terminal to a door as its caller: keys go out as typed, the door's bytes come
back unchanged. A tiny telnet-less client, so single keys reach the door without line mode."""
import os
import select
import socket
import sys
import termios
import tty

# Attributes off, then the bottom row (a terminal stops the cursor at its last row).
LEAVE_SCREEN = b"\033[0m\033[999;1H"


def bridge(host: str, port: int) -> int:
    conn = socket.create_connection((host, port))
    stdin = sys.stdin.fileno()
    stdout = sys.stdout.fileno()
    saved = termios.tcgetattr(stdin) if os.isatty(stdin) else None
    try:
        if saved is not None:
            tty.setraw(stdin)
        while True:
            ready, _, _ = select.select([conn, stdin], [], [])
            if conn in ready:
                data = conn.recv(4096)
                if not data:
                    return 0
                os.write(stdout, data)
            if stdin in ready:
                keys = os.read(stdin, 1024)
                if not keys:
                    return 0
                conn.sendall(keys)
    finally:
        if os.isatty(stdout):
            # The door leaves its last colour set and the cursor inside its picture: what the
            # terminal shows next (the host's report, the shell) starts on the bottom row in the
            # terminal's own colours.
            os.write(stdout, LEAVE_SCREEN)
        if saved is not None:
            termios.tcsetattr(stdin, termios.TCSADRAIN, saved)
        conn.close()


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.stderr.write("usage: bridge.py HOST PORT\n")
        sys.exit(2)
    sys.exit(bridge(sys.argv[1], int(sys.argv[2])))
