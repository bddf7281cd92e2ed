#!/usr/bin/env bash
# The seat's lock against the window manager, on an X server and openbox of the test's own: the
# program is started as a user starts it, locked (系统文件 › 锁定), and then every way the window
# manager offers round a window is tried: its keys (Alt+Space for the window menu, Shift+Alt+arrow to
# send the window to another desktop, Ctrl+Alt+arrow to change desktop), a right click for its menu,
# and, as another program could ask it, iconifying the lock, sending it to another desktop, changing
# the desktop and covering it. After each the screen must still show the lock alone, nothing of the
# windows behind it; unlocked, those come back as they were and the window manager's keys work again.
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAILED: $*" >&2
  exit 1
}
# Waits (a bounded number of times) until the shell command given as text succeeds.
until_ok() {
  for _ in $(seq 100); do
    if eval "$1" >/dev/null 2>&1; then return 0; fi
    sleep 0.1
  done
  return 1
}

# The X server on a display it chooses itself, and openbox on it.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
until_ok 'test -s "$work/display"' || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$(head -n1 "$work/display")"
openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)
until_ok 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' || fail "openbox did not start"

# A user of our own with a data folder of our own.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM
export MMPI_DATA_DIR="$work/data"
"$build/mmpi-tool" init "$MMPI_DATA_DIR" >/dev/null 2>&1
"$build/mmpi" >"$work/mmpi.log" 2>&1 &
pids+=($!)

window() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1; }
viewable() { xwininfo -id "$1" | grep -q 'Map State: IsViewable'; }
until_ok 'test -n "$(window "^建立管理员账户$")"' || fail "no first-start window: $(cat "$work/mmpi.log")"
xdotool type --delay 10 admin
xdotool key Tab && xdotool type --delay 10 secret-words
xdotool key Tab && xdotool type --delay 10 secret-words
xdotool key Return
until_ok 'test -n "$(window 心理咨询工作台)"' || fail "no main window"
main=$(window '心理咨询工作台')
sleep 1
main_geometry=$(xwininfo -id "$main" | grep -E 'Absolute|Width|Height')

# Locked as the operator leaves the seat.
xdotool key ctrl+l
until_ok 'test -n "$(window "^已锁定$")"' || fail "the seat did not lock"
lock=$(window '^已锁定$')
until_ok '! viewable "$main"' || fail "the main window is still on screen under the lock"
sleep 1
import -window root "$work/locked.png"

# The lock as it must stay: on screen, on every desktop (openbox keeps a window sticky by its desktop
# alone), above, everything else of the program out of
# sight, and the screen as it was when the lock came (the text caret may blink: a few pixels).
held() {
  viewable "$lock" || return 1
  xprop -id "$lock" _NET_WM_DESKTOP | grep -q '= 4294967295' || return 1
  xprop -id "$lock" _NET_WM_STATE | grep -q '_NET_WM_STATE_ABOVE' || return 1
  ! viewable "$main" || return 1
  import -window root "$work/now.png"
  local differ
  differ=$(compare -metric AE "$work/locked.png" "$work/now.png" null: 2>&1 || true)
  [ "${differ%% *}" -lt 400 ]
}
until_ok held || fail "the lock is not held as it should be right after locking"
check() {
  sleep 0.5
  until_ok held || {
    cp "$work/now.png" "${MMPI_SCREENSHOT_DIR:-$work}/lock-$1.png" 2>/dev/null || true
    fail "after $1 the lock did not hold"
  }
  [ "$(xdotool get_desktop)" = "${2:-0}" ] || fail "after $1 the desktop is $(xdotool get_desktop)"
}

# The window manager's keys never reach it.
xdotool key alt+space && check "Alt+Space"
xdotool key Escape
xdotool key shift+alt+Right && check "Shift+Alt+Right"
xdotool key ctrl+alt+Left && check "Ctrl+Alt+Left"
xdotool key ctrl+alt+Right && check "Ctrl+Alt+Right"
xdotool mousemove 3 3 click 3 && check "a right click"
xdotool key Escape
# What another program may ask of the window manager is undone at once.
xdotool windowminimize "$lock" && check "iconifying the lock"
xdotool set_desktop_for_window "$lock" 2 && check "sending the lock to another desktop"
xdotool set_desktop 1 && check "changing the desktop" 1
xdotool set_desktop 0 && check "changing the desktop back"
xmessage -geometry 1024x768+0+0 -name coverer "covering the lock" &
pids+=($!)
until_ok 'test -n "$(xdotool search --onlyvisible --classname coverer | head -n1)"' || fail "no covering window"
wmctrl -x -a coverer || true
check "covering the lock"
kill "${pids[-1]}"

# Unlocked with the operator's password: the windows come back where they were, and the window
# manager has its keys again. (The keys above went to the lock: what they typed is cleared first.)
xdotool key ctrl+a BackSpace
xdotool type --delay 10 secret-words
xdotool key Return
until_ok 'viewable "$main"' || fail "the main window did not come back"
[ "$(xwininfo -id "$main" | grep -E 'Absolute|Width|Height')" = "$main_geometry" ] || fail "the main window moved"
xdotool key ctrl+alt+Right
until_ok 'test "$(xdotool get_desktop)" = 1' || fail "the window manager's keys still do not work after unlocking"
echo "the lock held"
