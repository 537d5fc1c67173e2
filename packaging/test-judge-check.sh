#!/usr/bin/env bash
# The package checks' own tests judge each spoiled package with judge_check
# (packaging/package-steps.sh): a row passes only when the check answered as
# the row asks, a refusal only when the check's own last message holds the
# row's text. Here judge_check gets made-up answers, one per row, and must
# accept or reject each:
#   bash packaging/test-judge-check.sh
set -euo pipefail
cd "$(dirname "$0")/.."

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0

# row <title> <accept|reject> <expected message, or ""> <the check's status> <the check's log>
row() {
  local title=$1 verdict=$2 expected=$3 status=$4 judged=0
  printf '%s' "$5" >"$scratch/log"
  (source packaging/package-steps.sh && judge_check "the row" "$expected" "$status" "$scratch/log") \
    >"$scratch/said" 2>&1 || judged=$?
  if [ "$verdict" = accept ] && [ "$judged" -ne 0 ]; then
    echo "FAILED: $title: rejected: $(cat "$scratch/said")"
    failures=$((failures + 1))
  elif [ "$verdict" = reject ] && [ "$judged" -eq 0 ]; then
    echo "FAILED: $title: accepted: $(cat "$scratch/said")"
    failures=$((failures + 1))
  else
    echo "ok: $title: ${verdict}ed"
  fi
}

refusal=$'ok: first run\ncheck-windows-package: run over the existing output: demo.txt differs from demo.expected\n'
row "a pass where one is asked for" accept "" 0 $'ok: first run\n'
row "a refusal where a pass is asked for" reject "" 1 "$refusal"
row "a pass, its log holding the asked message" reject "demo.txt differs" 0 "$refusal"
row "a refusal with the asked message" accept "run over the existing output: demo.txt differs" 1 "$refusal"
row "a refusal with another message" reject "kestro.exe printed" 1 "$refusal"
row "a refusal with the asked message for another run" reject "comments off: demo.txt differs" 1 "$refusal"
row "the asked text only outside the check's messages" reject "kestro.exe printed" 1 \
  $'kestro.exe printed a line\ncheck-windows-package: README.md differs from README.md\n'
row "the asked message before the check's last one" reject "demo.txt differs" 1 \
  $'check-windows-package: demo.txt differs\ncheck-windows-package: kestro.exe is PE32+\n'
row "a failure without a message" reject "demo.txt differs" 1 $'Segmentation fault\n'

[ "$failures" -eq 0 ] || exit 1
echo "judge_check accepts the answers asked for and no others"
