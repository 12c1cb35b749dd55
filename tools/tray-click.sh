#!/usr/bin/env bash
# Clicks Varnel's status item menu over the session bus, the way a tray host does.
#   tools/tray-click.sh <label|id>      send "clicked" to the menu item with that label or id
#   tools/tray-click.sh --right-click   the icon's right click (toggles the sound)
#   tools/tray-click.sh --list          print the menu's items as "id<TAB>label"
# Labels match exactly ("Turn Off", "Turn On", "Sleep", "Wake", "Change Sound…", "Quit Varnel");
# ids are 1 status line, 2 sound switch, 3 sleep switch, 4 open window, 6 quit.
# The item is found among the bus names "org.kde.StatusNotifierItem-*" (set
# VARNEL_TRAY_SERVICE to pick one). The item exists only when a tray host's watcher was on
# the bus when Varnel started; on a private bus start one first (`varnel-e2e-tray watcher`
# from tests/e2e).
#
# The underlying calls, for use by hand:
#   busctl --user -- call <service> /MenuBar com.canonical.dbusmenu GetLayout iias 0 -1 0
#   busctl --user call <service> /MenuBar com.canonical.dbusmenu Event isvu 2 clicked s "" 0
#   busctl --user call <service> /StatusNotifierItem org.kde.StatusNotifierItem SecondaryActivate ii 0 0
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "usage: tools/tray-click.sh <label|id> | --right-click | --list" >&2
  exit 2
fi

service=${VARNEL_TRAY_SERVICE:-}
if [ -z "$service" ]; then
  service=$(busctl --user list --no-legend --acquired 2>/dev/null |
    awk '$1 ~ /^org\.kde\.StatusNotifierItem-/ {print $1; exit}')
fi
if [ -z "$service" ]; then
  echo "Varnel: no status item on the session bus" >&2
  exit 1
fi

if [ "$1" = "--right-click" ]; then
  exec busctl --user call "$service" /StatusNotifierItem org.kde.StatusNotifierItem \
    SecondaryActivate ii 0 0
fi

# "id<TAB>label" per item; doubled underscores in labels show as one.
items=$(busctl --user --json=short -- call "$service" /MenuBar com.canonical.dbusmenu \
  GetLayout iias 0 -1 0 | python3 -c '
import json, sys
reply = json.load(sys.stdin)["data"]
def walk(node):
    ident, props, children = node
    label = props.get("label", {}).get("data")
    if label is not None:
        print("%d\t%s" % (ident, label.replace("__", "\0").replace("_", "").replace("\0", "_")))
    for child in children:
        walk(child["data"])
walk(reply[1])
')

if [ "$1" = "--list" ]; then
  printf '%s\n' "$items"
  exit 0
fi

if [[ "$1" =~ ^[0-9]+$ ]]; then
  id=$1
else
  id=$(printf '%s\n' "$items" | awk -F'\t' -v want="$1" '$2 == want {print $1; exit}')
  if [ -z "$id" ]; then
    echo "Varnel: no menu item labelled \"$1\"; the menu has:" >&2
    printf '%s\n' "$items" >&2
    exit 1
  fi
fi
busctl --user call "$service" /MenuBar com.canonical.dbusmenu Event isvu "$id" clicked s "" 0
