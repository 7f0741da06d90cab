#!/bin/bash
# A stand-in for Homebrew in the demo sandbox: the answers of a small installation, with its state
# (installed and upgraded casks) kept in the sandbox. An upgrade takes a moment, or, when
# ZENDRY_DEMO_GATE names a folder, waits for the file "upgrade-<token>" to appear there.
# Casks listed in the state file "mismatch" (token|application|installed|cask version) refuse an
# adoption as brew does when the bundle's version differs (a forced install goes through), and
# casks listed in "failing" fail their upgrade. An install of a cask whose file "hold-install-<token>"
# is in the ZENDRY_DEMO_GATE folder waits there for the file "install-<token>".
STATE="@STATE@"
APPS="@APPLICATIONS@"
touch "$STATE/installed" "$STATE/upgraded" "$STATE/mismatch" "$STATE/failing"

is_upgraded() { grep -qx "$1" "$STATE/upgraded"; }

outdated_entries() {
  while IFS='|' read -r token app installed current; do
    [ -z "$token" ] && continue
    is_upgraded "$token" && continue
    echo "$token|$app|$installed|$current"
  done < "$STATE/outdated"
}

case "$1" in
  --version) echo "Homebrew 4.4.1"; exit 0 ;;
  update) echo "Already up-to-date."; exit 0 ;;
  list) cat "$STATE/installed"; exit 0 ;;
  cleanup) echo "==> Removing cached downloads for $2"; exit 0 ;;
  install)
    token="$4"
    # ZENDRY_DEMO_ADOPT_GATE, when set, holds an adoption until "adopt-<token>" appears there.
    if [ -n "$ZENDRY_DEMO_ADOPT_GATE" ]; then
      while [ ! -e "$ZENDRY_DEMO_ADOPT_GATE/adopt-$token" ]; do sleep 0.05; done
    fi
    if [ -n "$ZENDRY_DEMO_GATE" ] && [ -e "$ZENDRY_DEMO_GATE/hold-install-$token" ]; then
      while [ ! -e "$ZENDRY_DEMO_GATE/install-$token" ]; do sleep 0.05; done
    fi
    mismatch=$(grep "^$token|" "$STATE/mismatch" 2>/dev/null)
    if [ "$3" = "--adopt" ] && [ -n "$mismatch" ]; then
      IFS='|' read -r _ app installed current <<< "$mismatch"
      echo "==> Adopting existing $token"
      echo "Error: It seems the existing App is different from the one being installed: the bundle short version of $APPS/$app.app is $current but is $installed for cask $token."
      exit 1
    fi
    echo "==> Adopting existing $token"
    grep -qx "$token" "$STATE/installed" || echo "$token" >> "$STATE/installed"
    echo "==> $token was successfully installed!"
    exit 0 ;;
  upgrade)
    token="$4"
    echo "==> Upgrading $token"
    if [ -n "$ZENDRY_DEMO_GATE" ]; then
      while [ ! -e "$ZENDRY_DEMO_GATE/upgrade-$token" ]; do sleep 0.05; done
    else
      sleep 3
    fi
    if grep -qx "$token" "$STATE/failing" 2>/dev/null; then
      echo "Error: Download failed on Cask '$token' with message: The requested URL returned error: 404"
      exit 1
    fi
    entry=$(outdated_entries | grep "^$token|")
    if [ -n "$entry" ]; then
      IFS='|' read -r _ app installed current <<< "$entry"
      plist="$APPS/$app.app/Contents/Info.plist"
      [ -f "$plist" ] && sed -i "s|<string>$installed</string>|<string>$current</string>|g" "$plist"
      echo "$token" >> "$STATE/upgraded"
    fi
    echo "==> $token was successfully upgraded!"
    exit 0 ;;
  outdated)
    if [ "$3" = "--greedy" ]; then
      printf '{"formulae":[],"casks":['
      sep=""
      while IFS='|' read -r token app installed current; do
        printf '%s{"name":"%s","installed_versions":["%s"],"current_version":"%s"}' "$sep" "$token" "$installed" "$current"
        sep=","
      done < <(outdated_entries)
      printf ']}\n'
    else
      token="$3"
      entry=$(outdated_entries | grep "^$token|")
      if [ -n "$entry" ]; then
        IFS='|' read -r _ _ installed current <<< "$entry"
        echo "$token ($installed) != $current"
      fi
    fi
    exit 0 ;;
esac
echo "Error: Unknown command: $1" >&2
exit 1
