"""scripts/play's bridge in a pseudo-terminal: a door stand-in on a local socket ends its visit
with a colour still set and the cursor inside its screen, the way HOLLOX leaves its lobby."""
import os
import pty
import select
import socket
import subprocess
import sys
import threading
import time
import unittest

BRIDGE = sys.argv.pop(1) if len(sys.argv) > 1 else ""
LAST_SCREEN = b"\033[2J\033[21;3H\033[1;33mDecember 21, 2026 UTC"


def serve_one(listener: socket.socket) -> None:
    conn, _ = listener.accept()
    conn.sendall(LAST_SCREEN)
    conn.close()


def read_until_exit(fd: int, process: subprocess.Popen, seconds: float) -> bytes:
    out = b""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        ready, _, _ = select.select([fd], [], [], 0.1)
        if ready:
            try:
                chunk = os.read(fd, 4096)
            except OSError:
                break
            if not chunk:
                break
            out += chunk
        elif process.poll() is not None:
            break
    return out


class BridgeLeavesTheTerminalClean(unittest.TestCase):
    def test_colours_off_and_cursor_below_the_doors_screen_at_the_end(self):
        listener = socket.socket()
        listener.bind(("127.0.0.1", 0))
        listener.listen(1)
        door = threading.Thread(target=serve_one, args=(listener,))
        door.start()
        master, slave = pty.openpty()
        process = subprocess.Popen([sys.executable, BRIDGE, "127.0.0.1", str(listener.getsockname()[1])],
                                   stdin=slave, stdout=slave, stderr=subprocess.PIPE)
        os.close(slave)
        try:
            out = read_until_exit(master, process, 20)
            self.assertEqual(process.wait(timeout=20), 0, process.stderr.read())
        finally:
            if process.poll() is None:
                process.kill()
            os.close(master)
            door.join(5)
            listener.close()
        self.assertIn(LAST_SCREEN, out)
        self.assertTrue(out.endswith(b"\033[0m\033[999;1H"), repr(out[-40:]))


if __name__ == "__main__":
    unittest.main()
