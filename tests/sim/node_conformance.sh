#!/usr/bin/env bash
# Runs node-simconnect against the simulator stand-in over TCP.
# usage: node_conformance.sh <sim-standin> <npm-prefix> <node_conformance.js>
# Exit 77 (skipped) only when node/npm are missing or npm cannot install the package.
set -u
standin=$1; prefix=$2; script=$3
title="Standin Conformance Title"
livery="Conformance Livery"

command -v node >/dev/null 2>&1 || { echo "SKIP: node not found"; exit 77; }
if [ ! -d "$prefix/node_modules/node-simconnect" ]; then
  command -v npm >/dev/null 2>&1 || { echo "SKIP: npm not found"; exit 77; }
  mkdir -p "$prefix"
  if ! npm install --no-save --no-audit --no-fund --prefix "$prefix" node-simconnect@4.2.0 >"$prefix/npm.log" 2>&1; then
    echo "SKIP: npm could not install node-simconnect@4.2.0:"; tail -5 "$prefix/npm.log"; exit 77
  fi
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'start 47.4647 8.5492 1416 160 ground\ntitle %s\n' "$title" >"$work/scenario.txt"
"$standin" --port 0 --port-file "$work/port" --scenario "$work/scenario.txt" --title "$livery" \
  --tracks-json "$work/tracks.json" >"$work/standin.log" 2>&1 &
pid=$!
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.05; done
[ -s "$work/port" ] || { echo "stand-in did not start"; cat "$work/standin.log"; kill $pid; exit 1; }

NODE_PATH="$prefix/node_modules" timeout 30 node "$script" "$(cat "$work/port")" "$title" "$livery"
rc=$?
kill -TERM $pid; wait $pid
standin_rc=$?
grep -q '"CONF1"' "$work/tracks.json" || { echo "tracks.json lacks the created object"; rc=1; }
[ $standin_rc -eq 0 ] || { echo "stand-in exit code $standin_rc"; cat "$work/standin.log"; rc=1; }
exit $rc
