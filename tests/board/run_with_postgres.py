"""Runs a command with a PostgreSQL database of its own, named by the
environment's BOARD_TEST_POSTGRES_URI: a server started in a temporary
folder on 127.0.0.1 for the command alone, and stopped after it."""

import os
import subprocess
import sys

from board_testlib import Postgres

if __name__ == "__main__":
    postgres = Postgres()
    try:
        uri = postgres.new_database("board")
        sys.exit(subprocess.run(sys.argv[1:], env=dict(os.environ, BOARD_TEST_POSTGRES_URI=uri)).returncode)
    finally:
        postgres.close()
