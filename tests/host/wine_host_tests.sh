#!/bin/sh
# The native build's host tests (prismend_test) driving prismend.exe through Wine: the
# same cases and expected pictures as on Linux.
# Usage: wine_host_tests.sh NATIVE_PRISMEND_TEST WINE PRISMEND_EXE [GTEST_ARGUMENTS...]
test_program=$1 wine=$2 tool=$3
shift 3
if [ ! -x "$test_program" ]; then
    echo "no $test_program: the native build (cmake --preset native) makes the test program"
    exit 77
fi
# One wineserver for all cases, kept 10 seconds past its last process, so that no case
# pays for Wine's start; it ends by itself.
"$(dirname "$wine")/wineserver" -p10 2>/dev/null || wineserver -p10 2>/dev/null
PRISMEND_TOOL=$tool PRISMEND_TOOL_RUNNER=$wine exec "$test_program" "$@"
