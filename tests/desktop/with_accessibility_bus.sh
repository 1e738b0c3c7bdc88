#!/usr/bin/env bash
# Runs a test program as a screen reader's desktop would run the program: on a
# virtual X server, with a session bus and the accessibility bus up, so that
# Qt's accessibility is active and sends its events.
# Usage: with_accessibility_bus.sh PROGRAM [ARGUMENT...]
set -euo pipefail
if [ -z "${WITH_ACCESSIBILITY_BUS_INNER:-}" ]; then
  export WITH_ACCESSIBILITY_BUS_INNER=1
  exec dbus-run-session -- bash "$0" "$@"
fi
unset WITH_ACCESSIBILITY_BUS_INNER
/usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
launcher=$!
trap 'kill "$launcher" 2>/dev/null || true' EXIT
for _ in $(seq 100); do
  if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
       org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus 2>/dev/null | grep -q "boolean true"; then
    break
  fi
  sleep 0.1
done
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb
xvfb-run -a -s "-screen 0 1280x1024x24" "$@"
