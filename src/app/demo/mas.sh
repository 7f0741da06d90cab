#!/bin/bash
# A stand-in for the Mac App Store tool in the demo sandbox. An upgrade behaves like brew's.
STATE="@STATE@"
APPS="@APPLICATIONS@"
touch "$STATE/mas-upgraded"

case "$1" in
  version) echo "1.8.6"; exit 0 ;;
  list)
    while IFS='|' read -r id app installed current; do
      [ -z "$id" ] && continue
      grep -qx "$id" "$STATE/mas-upgraded" && installed="$current"
      echo "$id  $app ($installed)"
    done < "$STATE/store"
    exit 0 ;;
  outdated)
    while IFS='|' read -r id app installed current; do
      [ -z "$id" ] && continue
      grep -qx "$id" "$STATE/mas-upgraded" && continue
      [ "$installed" = "$current" ] && continue
      echo "$id $app ($installed -> $current)"
    done < "$STATE/store"
    exit 0 ;;
  upgrade)
    id="$2"
    if [ -n "$ZENDRY_DEMO_GATE" ]; then
      while [ ! -e "$ZENDRY_DEMO_GATE/upgrade-$id" ]; do sleep 0.05; done
    else
      sleep 3
    fi
    while IFS='|' read -r sid app installed current; do
      [ "$sid" = "$id" ] || continue
      plist="$APPS/$app.app/Contents/Info.plist"
      [ -f "$plist" ] && sed -i "s|<string>$installed</string>|<string>$current</string>|g" "$plist"
      echo "$id" >> "$STATE/mas-upgraded"
      echo "==> Installed $app"
    done < "$STATE/store"
    exit 0 ;;
esac
echo "Error: Unknown command: $1" >&2
exit 1
