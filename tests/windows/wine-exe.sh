#!/bin/sh
# Runs the Windows program $MIRUKARO_WINE_EXE under Wine with these arguments,
# for the test scripts that take a program's path (MIRUKARO_REPLAY).
exec wine "$MIRUKARO_WINE_EXE" "$@"
