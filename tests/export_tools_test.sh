#!/usr/bin/env bash
# kestro-export's files read by the real tools, on tests/fixtures/export.lst,
# a listing that holds every name some consumer refuses: mnemonics of the 6502
# and of the 65C02 in all cases, A, X and Y, Loop beside LOOP, a name given
# twice with one value and twice with two, TEXT+1, a value $zz, two names at
# one address, comments with quotes and backslashes, comments at addresses
# without a name and one at no address. Each file is read as written and with
# CR LF line ends, as the Windows build writes them; the program may be the
# Windows build under Wine or a Linux build under qemu-user (an emulator
# command before it), the tools always run natively.
#   bash tests/export_tools_test.sh <part> <fixtures folder> <kestro-export command...>
# equates: the equates file assembles in ca65, ACME, 64tass, DASM and xa, and
#   each one's symbol dump holds exactly the names and values of
#   export.symbols (the listing's names that every assembler takes).
# vice: with --constants the VICE file has the lines ACME's --vicelabels
#   writes for the equates file; without it, the lines of the labels alone.
# da65: da65 disassembles the listing's bytes with the info file, shows every
#   label at its address and every comment before it, and its output
#   reassembles with ca65 and ld65 to the same bytes.
# Exits 77 (skipped) when a tool is missing, unless CI is true: there it fails.
set -euo pipefail
part=$1
fixtures=$(cd "$2" && pwd)
shift 2
program=("$@")
# A program named by a relative path is still found after the cd below.
if [[ ${program[0]} == */* ]]; then program[0]=$(realpath "${program[0]}"); fi
export LC_ALL=C

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

need() {
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null; then
      echo -n "$tool not found (Debian: cc65, acme, 64tass, dasm, xa65, xxd; scripts/install-deps.sh): "
      if [ "${CI:-}" = true ]; then
        echo "a failure in CI"
        exit 1
      fi
      echo "test skipped"
      exit 77
    fi
  done
}

fail() {
  echo "FAILED: $*"
  exit 1
}

# Runs the tool, printing what it said when it fails.
run() {
  if ! "$@" >tool.out 2>&1; then
    cat tool.out
    fail "$* ended with an error"
  fi
}

# The same files with CR LF line ends, in a folder of their own.
with_crlf() {
  mkdir -p crlf
  for file in "$@"; do sed 's/\r*$/\r/' "$file" >"crlf/$file"; done
}

cp "$fixtures/export.lst" export.lst
"${program[@]}" --vice vice.lbl --da65 info.txt --equates equates.inc export.lst 2>report.txt || fail "kestro-export failed"
"${program[@]}" --vice vice-all.lbl --constants export.lst 2>/dev/null || fail "kestro-export --constants failed"
sort "$fixtures/export.symbols" >expected.txt

# "NAME hex" lines, four lower-case digits, sorted, from "NAME value" lines.
normalise() {
  awk '{ v = tolower($2); sub(/^(\$|0x)/, "", v); while (length(v) < 4) v = "0" v; print $1, v }' | sort
}

compare_symbols() {
  local tool=$1 dump=$2
  if ! diff "$work/expected.txt" "$dump" >diff.txt; then
    cat diff.txt
    fail "$tool defines other names or values than the listing (< listing, > $tool)"
  fi
  echo "$tool: $(wc -l <"$dump") names and values as in the listing"
}

equates_in() {
  local folder=$1
  (
    cd "$folder"
    printf '.include "equates.inc"\n' >ca65.s
    run ca65 -g ca65.s -o ca65.o
    run ld65 -t none --dbgfile ca65.dbg -o ca65.bin ca65.o
    sed -n 's/^sym\t.*name="\([^"]*\)".*val=0x\([0-9A-F]*\).*/\1 \2/p' ca65.dbg | normalise >ca65.txt
    compare_symbols ca65 ca65.txt

    printf '!source "equates.inc"\n' >acme.a
    run acme -f plain -o acme.bin --symbollist acme.sym acme.a
    # ACME marks a value it keeps 16 bits wide by "+2" after the name.
    sed -n 's/^\t\([A-Za-z_0-9]*\)\(+[0-9]\)\?\t= \([$0-9a-fA-F]*\).*/\1 \3/p' acme.sym | normalise >acme.txt
    compare_symbols ACME acme.txt

    printf '.include "equates.inc"\n' >tass.s
    run 64tass -a -q -l tass.lbl -o tass.bin tass.s
    sed -n 's/^\([A-Za-z_0-9]*\)[\t ]*= \(\$[0-9a-fA-F]*\).*/\1 \2/p' tass.lbl | normalise >tass.txt
    compare_symbols 64tass tass.txt

    printf '  processor 6502\n  include "equates.inc"\n' >dasm.s
    run dasm dasm.s -odasm.bin -sdasm.sym -f3
    grep -v '^---' dasm.sym | awk '{ print $1, $2 }' | normalise >dasm.txt
    compare_symbols DASM dasm.txt

    printf '#include "equates.inc"\n' >xa.s
    run xa -l xa.lbl -o xa.bin xa.s
    sed 's/,//g' xa.lbl | awk '{ print $1, $2 }' | normalise >xa.txt
    compare_symbols xa xa.txt
  )
}

vice_against_acme() {
  local folder=$1
  (
    cd "$folder"
    printf '!source "equates.inc"\n' >acme.a
    run acme -f plain -o acme.bin --vicelabels acme.lbl acme.a
    tr -d '\r' <acme.lbl | sed '/^$/d' | sort >acme-sorted.txt
    tr -d '\r' <vice-all.lbl | sort >ours-sorted.txt
    diff acme-sorted.txt ours-sorted.txt || fail "--constants: other lines than ACME's --vicelabels (< ACME, > ours)"
    echo "--constants: the $(wc -l <ours-sorted.txt) lines ACME writes"
  )
}

# The listing's code bytes, columns 7 to 25 of its code lines, as a binary.
code_bytes() {
  awk 'substr($0, 6, 1) == ":" && $1 ~ /^[0-9A-F]+$/ { n = split(substr($0, 7, 19), b, " "); for (i = 1; i <= n; i++) printf "%s", b[i] }' \
    export.lst | xxd -r -p >prog.bin
}

da65_in() {
  local folder=$1
  (
    cd "$folder"
    run da65 -i info.txt --start-addr 0xc000 -o prog.s "$work/prog.bin"
    for label in MAIN:C000 LOOP:C002 DUP:C005 LC006:C006 Wait:C008 LC00A:C00A LC00D:C00D TEXT:C00E; do
      name=${label%%:*}
      grep -q "^$name:" prog.s || fail "da65 shows no label $name"
      grep -q "LABEL { NAME \"$name\"; ADDR \$${label#*:};" info.txt || fail "$name is not at ${label#*:}"
    done
    grep -q 'BORDER *:= \$D020' prog.s || fail "da65 shows no BORDER := \$D020"
    # Each comment on the line before its address's label.
    for pair in 'number of flashes|MAIN' 'the "border" \ colour; the loop runs COUNT times|LOOP' \
      'until X is zero|LC006' 'inner wait, \"no name\" here|LC00A' 'back "home" \\|LC00D' 'the text|TEXT'; do
      comment=${pair%|*}
      label=${pair#*|}
      grep -A1 -F "; $comment" prog.s | grep -q "^$label:" || fail "no comment '; $comment' before $label"
    done
    run ca65 prog.s -o prog.o
    run ld65 -t none -S 0xc000 -o again.bin prog.o
    cmp "$work/prog.bin" again.bin || fail "da65's output reassembles to other bytes"
    echo "da65: every label and comment shown, reassembled to the same $(wc -c <again.bin) bytes"
  )
}

case $part in
equates)
  need ca65 ld65 acme 64tass dasm xa
  with_crlf equates.inc
  equates_in .
  equates_in crlf
  ;;
vice)
  need acme
  with_crlf equates.inc vice-all.lbl
  vice_against_acme .
  vice_against_acme crlf
  # The labels alone: the lines of the constants left out.
  tr -d '\r' <vice-all.lbl | grep -v -e '\.COUNT$' -e '\.ZP$' >labels.txt
  tr -d '\r' <vice.lbl | diff labels.txt - || fail "without --constants: other lines than the labels'"
  echo "without --constants: the $(wc -l <labels.txt) labels"
  ;;
da65)
  need da65 ca65 ld65 xxd
  code_bytes
  with_crlf info.txt
  da65_in .
  da65_in crlf
  ;;
*)
  fail "unknown part $part"
  ;;
esac
