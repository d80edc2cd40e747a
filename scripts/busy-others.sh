#!/usr/bin/env bash
# Runs a command while every online processor outside this script's own set
# (the one `taskset` gave it) is kept busy by one computing process, and
# stops those processes when the command ends: CI's times on a small machine
# whose neighbours work, measured anywhere.
#   taskset -c 0,1 scripts/busy-others.sh .ci/run
# The busy processes also stop by themselves within a second or so should
# this script be killed. The command's exit status is the script's.
set -euo pipefail

# Prints the processors of a list such as "0-3,6", one a line.
processors_of() {
  local range
  for range in ${1//,/ }; do
    seq "${range%-*}" "${range#*-}"
  done
}

own=$(taskset -pc $$ | sed 's/.*: //')
others=$(comm -23 <(processors_of "$(cat /sys/devices/system/cpu/online)" | sort) \
  <(processors_of "$own" | sort) | sort -n)

busy=()
stop_busy() {
  [ ${#busy[@]} -eq 0 ] || kill "${busy[@]}" 2> /dev/null || true
  wait "${busy[@]}" 2> /dev/null || true
}
trap stop_busy EXIT

script=$$
for processor in $others; do
  # Counts for about a second between looks at whether the script still runs.
  taskset -c "$processor" bash -c \
    'while kill -0 '"$script"' 2> /dev/null; do for ((i = 0; i < 1000000; i++)); do :; done; done' &
  busy+=($!)
done
echo "== busy-others: processors $(echo $others | tr ' ' ,) busy, the command runs on $own" >&2
"$@"
