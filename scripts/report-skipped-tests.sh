#!/usr/bin/env bash
# Says how many tests the last test run of a build folder skipped, and why
# each one did: the message of GTEST_SKIP, or the first line a skipped script
# printed. Reads the JUnit file that the test presets have CTest write
# (test-results.xml in the build folder).
#   bash scripts/report-skipped-tests.sh <build folder>
set -euo pipefail
results=$1/test-results.xml
[ -f "$results" ] || {
  echo "report-skipped-tests: no $results (run the test preset first)" >&2
  exit 1
}
awk -v folder="$1" '
  /^[ \t]*tests="[0-9]+"/ { gsub(/[^0-9]/, ""); total = $0 }
  /<testcase name="/ {
    name = $0
    sub(/.*<testcase name="/, "", name)
    sub(/".*/, "", name)
    skipped = /status="notrun"/
    reason = ""
    inOutput = 0
    afterSkip = 0
  }
  skipped && /<system-out>/ { inOutput = 1; sub(/.*<system-out>/, "") }
  skipped && inOutput {
    line = $0
    done = sub(/<\/system-out>.*/, "", line)
    if (afterSkip) { reason = line; afterSkip = 0 }
    else if (line ~ /: Skipped$/) afterSkip = 1
    else if (reason == "" && line != "" && line !~ /^(Running main|Note: Google Test filter|\[)/) reason = line
    if (done) inOutput = 0
  }
  skipped && /<\/testcase>/ {
    count++
    gsub(/&lt;/, "<", reason); gsub(/&gt;/, ">", reason); gsub(/&quot;/, "\"", reason); gsub(/&amp;/, "\\&", reason)
    list = list "  " name ": " reason "\n"
    skipped = 0
  }
  END {
    printf "%s: %d of %d tests skipped\n%s", folder, count, total, list
  }
' "$results"
