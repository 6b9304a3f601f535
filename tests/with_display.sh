#!/bin/sh
# Starts a test that shows windows (CTest runs every such test through this).
# Under tools/ctest-displays.sh, CTest names the display it gave the test in
# CTEST_RESOURCE_GROUP_0_DISPLAYS ("id:<number>,slots:1"). Without it, the
# tests share the display in DISPLAY and take turns with a lock on it.
case "${CTEST_RESOURCE_GROUP_0_DISPLAYS:-}" in
  id:*)
    id=${CTEST_RESOURCE_GROUP_0_DISPLAYS#id:}
    DISPLAY=":${id%%,*}"
    export DISPLAY
    exec "$@"
    ;;
esac
exec flock "${TMPDIR:-/tmp}/rvsetup-tests-display${DISPLAY:-}.lock" "$@"
