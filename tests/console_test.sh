#!/usr/bin/env bash
# kestro.exe on a console as a Windows user meets it: started from `wine cmd`
# in a terminal (a tmux pane), in the console's code page 437 and after
# `chcp 65001`. The screen must show the names as they were typed, and with
# standard output redirected to a file the bytes must be UTF-8 with CR LF.
# Prints the screen as captured. Exits 77 (skipped) without tmux.
#   bash tests/console_test.sh <kestro.exe>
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

tmux -S "$socket" -f /dev/null new-session -d -s console -x 120 -y 50 -c "$work" wine cmd
for _ in $(seq 300); do
  screen | grep -q -F "$prompt" && break
  sleep 0.1
done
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
echo "console test passed"
