#!/usr/bin/env bash
# Runs a command on a private X server (Xvfb) with a window manager
# (openbox), as a person's desktop would: windows get frames, take the
# keyboard focus when they appear and keys go to the focused window. Needs
# no display of its own; clients need the server's cookie, which lives in a
# private folder.
#   run_with_window_manager.sh command [arguments...]
set -euo pipefail

deadline_seconds=60
folder=$(mktemp -d)
server=""
manager=""
cleanup() {
  [ -n "$manager" ] && kill "$manager" 2>/dev/null && wait "$manager" 2>/dev/null
  [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
  rm -rf "$folder"
}
trap cleanup EXIT

# Waits until the condition command succeeds, while the process lives, for
# at most deadline_seconds.
wait_for() {
  local process=$1
  shift
  local end=$((SECONDS + deadline_seconds))
  until "$@"; do
    kill -0 "$process" 2>/dev/null || return 1
    [ "$SECONDS" -lt "$end" ] || return 1
    sleep 0.05
  done
}

export XAUTHORITY=$folder/authority
cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
: >"$XAUTHORITY"
# Another server may hold a display number: the next one is tried.
for display in $(seq $((100 + RANDOM % 400)) 600); do
  : >"$folder/ready"
  xauth -q add ":$display" . "$cookie"
  Xvfb ":$display" -auth "$XAUTHORITY" -nolisten tcp -noreset -screen 0 1280x1024x24 \
    -displayfd 3 3>"$folder/ready" 2>"$folder/server.log" &
  server=$!
  if wait_for "$server" test -s "$folder/ready"; then break; fi
  wait "$server" 2>/dev/null || true
  server=""
  xauth -q remove ":$display"
done
if [ -z "$server" ]; then
  echo "No X server could be started:" >&2
  cat "$folder/server.log" >&2
  exit 1
fi
export DISPLAY=:$display

openbox --sm-disable --startup "touch $folder/managing" >"$folder/manager.log" 2>&1 &
manager=$!
if ! wait_for "$manager" test -e "$folder/managing"; then
  echo "The window manager did not start:" >&2
  cat "$folder/manager.log" >&2
  exit 1
fi

status=0
"$@" || status=$?
exit "$status"
