#!/usr/bin/env bash
# Reads the sample cheques with the command-line host and prints each result beside its truth.
# usage: read-samples.sh PATH-TO-e13b-read [FOLDER]   (FOLDER defaults to samples/)
# The host prints one tab-separated line per file: code line, lowest confidence, file name.
set -euo pipefail
HOST=${1:?usage: read-samples.sh PATH-TO-e13b-read [FOLDER]}
DIR=${2:-$(dirname "$0")/../samples}
if [ ! -x "$HOST" ]; then
  echo "read-samples: $HOST is not an executable" >&2
  exit 2
fi
if [ ! -f "$DIR/truth.tsv" ]; then
  echo "read-samples: no truth.tsv in $DIR" >&2
  exit 2
fi
shopt -s nullglob
FILES=("$DIR"/*.bmp)
if [ ${#FILES[@]} -eq 0 ]; then
  echo "read-samples: no .bmp files in $DIR" >&2
  exit 2
fi

# A host that fails on some file still prints the others; its status is reported, not fatal.
set +e
OUT=$("$HOST" "${FILES[@]}")
STATUS=$?
set -e

awk -F'\t' -v status="$STATUS" '
  FNR == NR {
    if ($0 == "" || substr($0, 1, 1) == "#") next
    order[++n] = $1; truth[$1] = $2; next
  }
  NF >= 3 {
    k = split($3, part, "/"); name = part[k]
    got[name] = $1; conf[name] = $2
  }
  END {
    exact = 0
    for (i = 1; i <= n; i++) {
      f = order[i]
      if (!(f in got)) { printf "%-16s %-5s %6s  (no result)\n%-16s %-5s %6s  %s (truth)\n", f, "MISS", "", "", "", "", truth[f]; continue }
      if (got[f] == truth[f]) { exact++; printf "%-16s %-5s %6s  %s\n", f, "ok", conf[f], got[f] }
      else printf "%-16s %-5s %6s  %s\n%-16s %-5s %6s  %s (truth)\n", f, "DIFF", conf[f], got[f], "", "", "", truth[f]
    }
    printf "%d of %d code lines read exactly", exact, n
    if (status != 0) printf " (the host exited with status %d)", status
    printf "\n"
  }' "$DIR/truth.tsv" <(printf '%s\n' "$OUT")
