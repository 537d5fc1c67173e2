#!/usr/bin/env bash
# kestro.exe on a console as a Windows user meets it, in a terminal (a tmux
# pane). Prints the screen as captured. Exits 77 (skipped) without tmux.
#   bash tests/console_test.sh <kestro.exe> [names | wait]
# names (the default): started from `wine cmd`, in the console's code page 437
# and after `chcp 65001`, the screen must show the names as they were typed;
# redirected to a file, the output is in the console's code page (437, 850,
# 1252, 65001), so that `type` shows the names as typed, and a name the code
# page lacks is "?" there but still opens its file.
# wait: started with no arguments in a console of its own (Wine gives one to a
# program started from a terminal, as Explorer does on a double-click), the
# usage stays on screen until Enter is pressed; from `wine cmd` the prompt
# returns at once.
set -euo pipefail
command -v tmux >/dev/null || {
  echo "tmux not found (Debian: tmux): console test skipped"
  exit 77
}
export LC_ALL=C.UTF-8 WINEDEBUG=${WINEDEBUG:--all}
unset DISPLAY WAYLAND_DISPLAY # Wine's console then stays in the terminal

work=$(mktemp -d)
socket=$work/tmux.socket # a server of this test's own, its socket removed with the folder
trap 'tmux -S "$socket" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
cp "$1" "$work/kestro.exe"
part=${2:-names}
prompt="Z:${work//\//\\}>"
name=$'\xc3\x84rger_fehlt.lst' # Ärger_fehlt.lst

fail() {
  echo "console test: $*" >&2
  exit 1
}
screen() { tmux -S "$socket" capture-pane -p -S - -t console; }
# enter <command line>: types it and Enter, then waits for the next prompt.
prompts=0
enter() {
  tmux -S "$socket" send-keys -t console -l "$1"
  tmux -S "$socket" send-keys -t console Enter
  prompts=$((prompts + 1))
  for _ in $(seq 300); do
    [ "$(screen | grep -c -F "$prompt")" -gt "$prompts" ] && return
    sleep 0.1
  done
  screen
  fail "no prompt after: $1"
}

# waitFor <text>: until the screen shows it, for at most 30 s.
waitFor() {
  for _ in $(seq 300); do
    screen | grep -q -F "$1" && return
    sleep 0.1
  done
  screen
  fail "the screen never showed: $1"
}

if [ "$part" = wait ]; then
  tmux -S "$socket" -f /dev/null new-session -d -s console -x 120 -y 50 -c "$work" bash --norc --noprofile
  tmux -S "$socket" send-keys -t console -l 'PS1="$ "; clear; wine kestro.exe; echo "status $?"'
  tmux -S "$socket" send-keys -t console Enter
  waitFor "Press Enter to close this window."
  sleep 2
  waiting=$(screen)
  grep -q "^status" <<<"$waiting" && fail "the window would have closed: $waiting"
  tmux -S "$socket" send-keys -t console Enter
  waitFor "status 1"
  echo "$waiting" | sed '/^$/N;/^\n$/D'
  grep -q -x -F 'Usage: kestro <infile> <outfile> <comment>' <<<"$waiting" || fail "no usage text while waiting"
  tmux -S "$socket" send-keys -t console -l 'clear; wine cmd'
  tmux -S "$socket" send-keys -t console Enter
  waitFor "$prompt"
  enter "kestro"
  shown=$(screen)
  echo "$shown" | sed '/^$/N;/^\n$/D'
  grep -q -x -F 'Usage: kestro <infile> <outfile> <comment>' <<<"$shown" || fail "no usage text from cmd"
  ! grep -q -F "Press Enter" <<<"$shown" || fail "started from cmd, kestro waits for Enter"
  echo "console test passed"
  exit 0
fi

tmux -S "$socket" -f /dev/null new-session -d -s console -x 120 -y 50 -c "$work" wine cmd
waitFor "$prompt"
enter "chcp"
enter "kestro $name x.txt"
enter "echo %ERRORLEVEL%"
enter "chcp 65001"
enter "kestro $name x.txt"
enter "kestro $name x.txt >redirected.txt"
shown=$(screen)
echo "$shown" | sed '/^$/N;/^\n$/D'

grep -q -x "Active code page: 437" <<<"$shown" || fail "the console did not start in code page 437"
grep -q -x "Active code page: 65001" <<<"$shown" || fail "chcp 65001 did not take"
[ "$(grep -c -x -F "Calling of kestro $name x.txt" <<<"$shown")" -eq 2 ] ||
  fail "the call echo does not show the name as typed in both code pages"
[ "$(grep -c -x -F "Cannot open $name for reading" <<<"$shown")" -eq 2 ] ||
  fail "the message does not show the name as typed in both code pages"
grep -A 1 -F "echo %ERRORLEVEL%" <<<"$shown" | tail -n 1 | grep -q -x 1 || fail "exit status not 1"
expected=$'\r\nCalling of kestro '"$name"$' x.txt\r\nCannot open '"$name"$' for reading\r\n'
[ "$(cat "$work/redirected.txt"; echo .)" = "$expected." ] ||
  fail "redirected output differs: $(od -c "$work/redirected.txt")"
[ ! -e "$work/x.txt" ] || fail "x.txt was created"

# Redirected: the bytes of the code page, which type shows as typed.
listing=$'\xc3\x84rger.lst' output=$'\xc3\x96l.txt' # Ärger.lst Öl.txt
cjk=$'\xe6\xb8\x85\xe5\x8d\x95.lst'             # 清单.lst, not in code page 437
cp "$(dirname "$0")/../examples/demo.lst" "$work/$listing"
cp "$work/$listing" "$work/$cjk"
golden="$(dirname "$0")/fixtures/demo.expected"
for row in 437:8e 850:8e 1252:c4 65001:c384; do
  page=${row%:*} bytes=${row#*:}
  enter "chcp $page"
  enter "kestro $listing $output > log$page.txt"
  enter "type log$page.txt"
  od -An -tx1 "$work/log$page.txt" | tr -d ' \n' | grep -q "6b657374726f20${bytes}72676572" ||
    fail "at code page $page the log is $(od -An -tx1 "$work/log$page.txt")"
  cmp -s "$work/$output" "$golden" || fail "at code page $page $output differs from demo.expected"
  rm "$work/$output"
done
enter "chcp 437"
enter "kestro $cjk out.txt > logcjk.txt"
enter "type logcjk.txt"
shown=$(screen)
echo "$shown" | sed '/^$/N;/^\n$/D'
[ "$(grep -c -x -F "Calling of kestro $listing $output" <<<"$shown")" -ge 4 ] ||
  fail "type does not show the names of the redirected call echo as typed in each code page"
[ "$(cat "$work/logcjk.txt"; echo .)" = $'\r\nCalling of kestro ??.lst out.txt\r\n.' ] ||
  fail "at code page 437 a name outside it gave: $(od -c "$work/logcjk.txt")"
cmp -s "$work/out.txt" "$golden" || fail "the name outside code page 437 did not open its file"
echo "console test passed"
