# Shared by every journey: a private X server, a private D-Bus session, a
# temporary HOME with its own XDG folders, the real binary started with a
# widget map, and the small verbs a journey is written in (click a control by
# its object name, press keys, type, wait, check files, take screenshots).
# A journey script sources this file, then calls journey_begin NAME.
# On failure the screenshots, logs and widget maps are kept in a folder the
# message names.

set -euo pipefail

JOURNEY_TOOLS=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# Re-enters the calling script inside a private D-Bus session (once).
journey_begin() {
  JOURNEY=$1
  if [ -z "${JOURNEY_IN_SESSION:-}" ]; then
    for tool in Xvfb xdotool dbus-run-session import convert xdpyinfo jq; do
      command -v "$tool" >/dev/null || { echo "journey $JOURNEY: $tool is missing (scripts/setup installs it)" >&2; exit 1; }
    done
    [ -x "${VARNETH_BINARY:-}" ] || { echo "journey $JOURNEY: VARNETH_BINARY is not an executable" >&2; exit 1; }
    export JOURNEY_IN_SESSION=1
    exec dbus-run-session -- bash "$0"
  fi
  # JOURNEY_TRACE=1 shows every step with its time.
  if [ -n "${JOURNEY_TRACE:-}" ]; then PS4='+ $(date +%T.%N | cut -c1-12) '; set -x; fi
  WORK=$(mktemp -d "/tmp/varneth-journey-$JOURNEY-XXXXXX")
  APP_PID=
  XVFB_PID=
  SHOTS=0
  trap journey_cleanup EXIT
  mkdir -p "$WORK/home/Desktop" "$WORK/run" "$WORK/config" "$WORK/data" "$WORK/cache"
  chmod 700 "$WORK/run"
  export HOME=$WORK/home XDG_RUNTIME_DIR=$WORK/run XDG_CONFIG_HOME=$WORK/config XDG_DATA_HOME=$WORK/data \
    XDG_CACHE_HOME=$WORK/cache QT_QPA_PLATFORM=xcb LANG=en_US.UTF-8 TZ=UTC
  unset SESSION_MANAGER XDG_CURRENT_DESKTOP DESKTOP_SESSION QT_QPA_PLATFORMTHEME
  export VARNETH_WIDGET_MAP=$WORK/widgets.map
  # Qt's own folder dialog, which the journeys drive by its controls.
  export VARNETH_FOLDER_PICKER=widget
  journey_start_screen
  DATA=$XDG_DATA_HOME/Varneth
  TRASH=$XDG_DATA_HOME/Trash
  DESKTOP=$HOME/Desktop
  say "started in $WORK on $DISPLAY"
}

journey_start_x() {
  local n
  DISPLAY=
  for n in $(seq 150 250); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
      Xvfb ":$n" -screen 0 1920x1200x24 -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
      XVFB_PID=$!
      local tries
      for tries in $(seq 100); do
        if DISPLAY=":$n" xdpyinfo >/dev/null 2>&1; then export DISPLAY=":$n"; return 0; fi
        kill -0 "$XVFB_PID" 2>/dev/null || break
        sleep 0.1
      done
      stop_pid XVFB_PID
    fi
  done
  echo "journey $JOURNEY: no X server could start (Xvfb: $(last_line "$WORK/xvfb.log"))" >&2
  exit 1
}

# stop_pid VARIABLE: ends the process whose id the variable holds, if any, and empties it.
stop_pid() {
  local pid=${!1:-}
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  printf -v "$1" '%s' ''
}

last_line() { grep -v '^\s*$' "$1" 2>/dev/null | tail -n 1 || true; }

x_answers() { [ -n "${XVFB_PID:-}" ] && kill -0 "$XVFB_PID" 2>/dev/null && xdpyinfo >/dev/null 2>&1; }
wm_answers() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; }
tray_answers() { xdotool search --classname trayer >/dev/null 2>&1; }

# The X server, a window manager that keeps sheets above their windows and
# hands out focus as a desktop does, and a tray host that gives the
# application its tray icon (unless the journey set JOURNEY_NO_TRAY=1, a
# desktop without one). On a busy machine one of them now and then does not
# come up (the window manager could not open the display the X server had
# just answered on): what is not up is started again, the X server too where
# it went, a few times before the journey fails saying which one it was.
journey_start_screen() {
  local try tries=3
  for try in $(seq "$tries"); do
    if ! x_answers; then
      [ "$try" -eq 1 ] || say "the X server ${DISPLAY:-} does not answer; starting it again"
      stop_pid TRAY_PID
      stop_pid WM_PID
      stop_pid XVFB_PID
      journey_start_x
    fi
    if journey_start_part WM_PID wm_answers "the window manager" "$WORK/openbox.log" openbox --sm-disable &&
      { [ "${JOURNEY_NO_TRAY:-}" = 1 ] || journey_start_part TRAY_PID tray_answers "the tray host" "$WORK/trayer.log" \
        trayer --edge top --align right --widthtype request --height 24 --SetDockType true; }; then
      return 0
    fi
    say "$SCREEN_PROBLEM (try $try of $tries)"
    sleep 1
  done
  fail "the screen did not come up in $tries tries: $SCREEN_PROBLEM"
}

# journey_start_part PID_VARIABLE CHECK WHAT LOG COMMAND...: starts COMMAND
# in the background unless CHECK says it is up already, and waits up to ten
# seconds for CHECK (less when COMMAND ends). False when it did not come, with
# SCREEN_PROBLEM telling which failed: that part, or the X server meanwhile.
journey_start_part() {
  local variable=$1 check=$2 what=$3 log=$4
  shift 4
  if [ -n "${!variable:-}" ] && kill -0 "${!variable}" 2>/dev/null && "$check"; then return 0; fi
  stop_pid "$variable"
  "$@" >>"$log" 2>&1 &
  printf -v "$variable" '%s' "$!"
  poll 100 up_or_ended "${!variable}" "$check"
  "$check" && return 0
  if x_answers; then
    SCREEN_PROBLEM="$what ($1) did not start on $DISPLAY: $(last_line "$log")"
  else
    SCREEN_PROBLEM="the X server $DISPLAY stopped answering while $what ($1) started"
  fi
  stop_pid "$variable"
  return 1
}

up_or_ended() { "$2" || ! kill -0 "$1" 2>/dev/null; }

journey_stop_all() {
  local pid
  if [ -n "${APP_PID:-}" ] && kill -0 "$APP_PID" 2>/dev/null; then kill "$APP_PID" 2>/dev/null || true; wait "$APP_PID" 2>/dev/null || true; fi
  for pid in ${TRAY_PID:-} ${WM_PID:-} ${XVFB_PID:-}; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
}

journey_cleanup() {
  local status=$?
  journey_stop_all
  if [ "$status" -eq 0 ]; then rm -rf "$WORK"; fi
}

say() { echo "journey $JOURNEY: [$(date +%T)] $*"; }

# Keeps the evidence and ends the journey.
fail() {
  trap - EXIT
  local keep=$WORK
  import -window root "$keep/failure.png" 2>/dev/null || true
  [ -f "${VARNETH_WIDGET_MAP:-}" ] && cp "$VARNETH_WIDGET_MAP" "$keep/failure-widgets.map" || true
  echo "journey $JOURNEY: FAILED: $*" >&2
  echo "journey $JOURNEY: screenshots, widget map and logs kept in $keep" >&2
  journey_stop_all
  exit 1
}

# poll TENTHS COMMAND...: whether COMMAND succeeds within that many tenths of a second.
poll() {
  local tenths=$1 i
  shift
  for i in $(seq "$tenths"); do
    if "$@" >/dev/null 2>&1; then return 0; fi
    sleep 0.1
  done
  return 1
}

# wait_until TENTHS DESCRIPTION COMMAND...: polls until COMMAND succeeds.
wait_until() {
  local tenths=$1 what=$2
  shift 2
  poll "$tenths" "$@" || fail "$what"
}

# --- the application -------------------------------------------------------

app_start() {
  local log=$WORK/app-$(date +%s%N).log
  rm -f "$VARNETH_WIDGET_MAP"
  "$VARNETH_BINARY" >"$log" 2>&1 &
  APP_PID=$!
  APP_LOG=$log
  wait_until 300 "no window named Varneth appeared" window_id '^Varneth$'
  # The whole window on the screen, as a user would drag it.
  local id
  id=$(window_id '^Varneth$')
  xdotool windowmove --sync "$id" 0 30 2>/dev/null || xdotool windowmove "$id" 0 30
  xdotool windowsize "$id" 1300 1100
  wait_until 100 "the widget map was not written" test -s "$VARNETH_WIDGET_MAP"
}

app_running() { [ -n "$APP_PID" ] && kill -0 "$APP_PID" 2>/dev/null; }

# Waits for the application to end by itself and checks its exit status.
app_wait_exit() {
  local what=$1
  local i
  for i in $(seq 200); do app_running || break; sleep 0.1; done
  app_running && fail "$what: Varneth is still running"
  local status=0
  wait "$APP_PID" || status=$?
  APP_PID=
  [ "$status" -eq 0 ] || fail "$what: Varneth exited with $status (log: $APP_LOG)"
}

window_id() { xdotool search --onlyvisible --name "$1" | head -1 | grep .; }

# Gives the keyboard to the visible window whose title matches.
focus_window() {
  local id
  id=$(window_id "$1") || fail "no visible window titled $1"
  xdotool windowactivate --sync "$id" 2>/dev/null || xdotool windowfocus --sync "$id"
}

# The window titled $1 is the active one and stacked above the main window.
window_in_front() {
  local id main stacking
  id=$(window_id "$1") || return 1
  main=$(window_id '^Varneth$') || return 1
  [ "$(xdotool getactivewindow 2>/dev/null)" = "$id" ] || return 1
  # Bottom to top, as decimal ids; the window comes after the main window.
  stacking=$(xprop -root _NET_CLIENT_LIST_STACKING | grep -o '0x[0-9a-f]*' | while read -r w; do echo $((w)); done)
  echo "$stacking" | sed -n "/^$main\$/,\$p" | grep -qx "$id"
}

# The first start's walkthrough closed with Escape, as a user may: it opens in
# front of the main window, with the keyboard.
close_walkthrough() {
  wait_until 100 "the walkthrough did not open" window_id '^Welcome to Varneth$'
  wait_until 50 "the walkthrough is not in front of the main window" window_in_front '^Welcome to Varneth$'
  key Escape
  wait_until 100 "Escape did not close the walkthrough" sh -c "! xdotool search --onlyvisible --name '^Welcome to Varneth\$'"
}

# grant_through_dialog BUTTON FOLDER: the button opens Qt's folder dialog, the
# folder's path is typed into its name field, Enter chooses it.
grant_through_dialog() {
  click "$1"
  wait_widget fileNameEdit
  click fileNameEdit
  key ctrl+a
  type_text "$2"
  key Return
  wait_widget_gone folderPicker
}

# answer_dialog INDEX: presses the button at INDEX (left to right) of the
# window-modal dialog that is open.
answer_dialog() {
  wait_widget "dialog.button.$1"
  click "dialog.button.$1"
  wait_widget_gone dialog
}

# Review Only off, through the patrol page's link and its confirmation.
enable_trash_actions() {
  click patrol.header.enableTrash
  answer_dialog 0  # "Enable Trash Actions", then "Cancel"
  wait_widget_gone patrol.header.enableTrash
}

# stand_guard_on REALM: the patrol page's automation card (the page shows
# REALM) set to "Stand Guard", its picker's fourth choice; waits until the
# choice is saved.
stand_guard_on() {
  local realm=$1 grant_id attempt
  # A banner that comes (a patrol's outcome) moves the page down under a
  # click aimed from the map written before it: the group is opened again
  # until it shows.
  for attempt in 1 2 3; do
    scroll_to patrol.automations.toggle patrol.page
    click patrol.automations.toggle
    for _ in $(seq 30); do widget_shown patrol.automations.body && break 2; sleep 0.1; done
  done
  wait_widget patrol.automations.body
  grant_id=$(jq -r --arg root "$realm" '.[] | select(.path == $root) | .id' "$DATA/grants.json")
  cadence_saved() {
    jq -e --arg key "cadence.$grant_id" '.[$key] == "standGuard"' "$XDG_CONFIG_HOME/Varneth/preferences.json"
  }
  # The card is made as the group opens and may still be moving when its place
  # is first written: a click that lands before it settles is tried again.
  for attempt in 1 2 3; do
    scroll_to automation.cadence.3 patrol.page
    click automation.cadence.3
    for _ in $(seq 30); do cadence_saved >/dev/null 2>&1 && break 2; sleep 0.1; done
  done
  wait_until 100 "the stand-guard cadence was not saved" cadence_saved
}

# --- controls by object name -------------------------------------------------

# widget_rect NAME [N]: "X Y W H" of the Nth (1-based) visible widget of that name.
widget_rect() {
  local name=$1 nth=${2:-1}
  [ -f "$VARNETH_WIDGET_MAP" ] || return 1
  awk -F'\t' -v name="$name" -v nth="$nth" '$1 == name { if (++n == nth) { print $2, $3, $4, $5; found = 1; exit } }
    END { exit found ? 0 : 1 }' "$VARNETH_WIDGET_MAP"
}

widget_count() {
  [ -f "$VARNETH_WIDGET_MAP" ] || { echo 0; return; }
  awk -F'\t' -v name="$1" '$1 == name { n++ } END { print n + 0 }' "$VARNETH_WIDGET_MAP"
}

widget_shown() { widget_rect "$@" >/dev/null; }
widget_gone() { ! widget_rect "$@" >/dev/null; }

wait_widget() { wait_until "${2:-100}" "$1 did not appear" widget_shown "$1"; }
wait_widget_gone() { wait_until "${2:-100}" "$1 did not go away" widget_gone "$1"; }

# click NAME [N]: a real left click in the middle of that widget.
click() {
  local name=$1 nth=${2:-1} rect
  wait_until 100 "$name ($nth) is not on the screen" widget_shown "$name" "$nth"
  rect=$(widget_rect "$name" "$nth")
  set -- $rect
  local x=$(( $1 + $3 / 2 )) y=$(( $2 + $4 / 2 ))
  pointer_to "$x" "$y"
  xdotool click 1
}

# scroll_to NAME OVER [up]: turns the mouse wheel over the widget OVER until
# NAME is on the screen (the map lists only what its scroll area shows).
scroll_to() {
  local name=$1 over=$2 button=5 turn
  [ "${3:-}" = up ] && button=4
  widget_shown "$name" && return 0
  wait_widget "$over"
  set -- $(widget_rect "$over")
  pointer_to $(( $1 + $3 / 2 )) $(( $2 + $4 / 2 ))
  for turn in $(seq 40); do
    xdotool click "$button"
    local i
    for i in 1 2 3 4 5; do widget_shown "$name" && return 0; sleep 0.1; done
  done
  fail "$name did not come into view by scrolling $over"
}

# pointer_to X Y: moves the pointer there and waits until it is there
# (xdotool's --sync would wait for a move that never comes when it is there already).
pointer_to() {
  local here
  here=$(xdotool getmouselocation --shell | awk -F= '/^X=/{x=$2} /^Y=/{y=$2} END{print x, y}')
  [ "$here" = "$1 $2" ] || xdotool mousemove --sync "$1" "$2"
}

key() { xdotool key --clearmodifiers "$@"; }
type_text() { xdotool type --clearmodifiers --delay 20 "$1"; }

# --- the keyboard alone ---------------------------------------------------------

# focused: the object name of the widget that has the keyboard focus (the
# map's first line); focused_text: that widget's text, for a button, or the
# text of its current row, for a list or table ("(no current row)" without one).
focused() {
  [ -f "$VARNETH_WIDGET_MAP" ] || return 1
  awk -F'\t' '$1 == "(focus)" { print $2; found = 1; exit } END { exit found ? 0 : 1 }' "$VARNETH_WIDGET_MAP"
}
focused_text() {
  [ -f "$VARNETH_WIDGET_MAP" ] || return 1
  awk -F'\t' '$1 == "(focus)" { print $4; found = 1; exit } END { exit found ? 0 : 1 }' "$VARNETH_WIDGET_MAP"
}
# current_row_on_screen: the list or table that has the keyboard has a
# current row, and the whole of that row is on the screen (not scrolled away,
# not cut at the window's edge).
current_row_on_screen() {
  [ -f "$VARNETH_WIDGET_MAP" ] || return 1
  awk -F'\t' '$1 == "(current)" { found = 1; ok = $5 > 0 && $5 == $6; exit } END { exit found && ok ? 0 : 1 }' \
    "$VARNETH_WIDGET_MAP"
}
# focus_is NAME [TEXT]
focus_is() { [ "$(focused 2>/dev/null)" = "$1" ] && { [ $# -lt 2 ] || [ "$(focused_text 2>/dev/null)" = "$2" ]; }; }
wait_focus() { wait_until 100 "the keyboard focus did not reach $1 (it is on '$(focused 2>/dev/null)')" focus_is "$@"; }

# press_moving KEY: presses KEY and waits for the map to show that the focus
# moved (or for a second, when it cannot move).
press_moving() {
  local before i
  before=$(focused 2>/dev/null || true)/$(focused_text 2>/dev/null || true)
  key "$1"
  for i in $(seq 10); do
    sleep 0.1
    [ "$(focused 2>/dev/null || true)/$(focused_text 2>/dev/null || true)" != "$before" ] && return 0
  done
  return 0
}

# tab_to NAME [TEXT]: presses Tab until the widget of that object name (and,
# for a button, that text) has the keyboard focus.
tab_to() {
  local i
  for i in $(seq 80); do
    focus_is "$@" && return 0
    press_moving Tab
  done
  focus_is "$@" || fail "Tab did not bring the keyboard focus to $* (it is on '$(focused 2>/dev/null)')"
}

# --- screenshots -------------------------------------------------------------

# shot NAME: the whole screen into the work folder; prints the file.
shot() {
  SHOTS=$((SHOTS + 1))
  local file=$WORK/$(printf '%02d' "$SHOTS")-$1.png
  import -window root "$file"
  echo "$file"
}

# widget_shot NAME FILE: the part of the screen a widget covers (fails when
# the widget is not shown).
widget_shot() {
  local rect
  rect=$(widget_rect "$1") || return 1
  set -- $rect "$2"
  import -window root -crop "${3}x${4}+${1}+${2}" +repage "$5"
}

# picture_differs A B: the two pictures are not pixel for pixel the same.
picture_differs() {
  local count
  count=$(compare -metric AE "$1" "$2" null: 2>&1 >/dev/null) || true
  [ "${count%% *}" != "0" ]
}

# wait_widget_repainted NAME: after an action, waits until the widget shows
# something else than it did in the picture taken before (widget_shot NAME FILE).
wait_widget_repainted() {
  local name=$1 before=$2 after=$WORK/repaint-check.png
  local i
  for i in $(seq 100); do
    if widget_rect "$name" >/dev/null && widget_shot "$name" "$after" && picture_differs "$before" "$after"; then return 0; fi
    sleep 0.1
  done
  fail "$name did not change"
}

# mean_colour FILE: "R G B" (0-255) of the picture's average.
mean_colour() {
  convert "$1" -resize 1x1\! -format '%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]' info:
}

# lightness FILE: 0-255.
lightness() { convert "$1" -colorspace Gray -format '%[fx:int(255*mean)]' info:; }

# --- files on disk -----------------------------------------------------------

# snapshot_count ROOT: snapshots of that realm in the store.
snapshot_count() {
  [ -f "$DATA/snapshots.json" ] || { echo 0; return; }
  jq --arg root "$1" '[.snapshots[] | select(.rootPath == $root)] | length' "$DATA/snapshots.json"
}

snapshot_count_is() { [ "$(snapshot_count "$1")" = "$2" ]; }

# snapshot_has ROOT RELATIVE: the newest snapshot of ROOT records that path.
snapshot_has() {
  jq -e --arg root "$1" --arg path "$2" \
    '[.snapshots[] | select(.rootPath == $root)] | max_by(.capturedAt) | any(.entries[]; .relativePath == $path)' \
    "$DATA/snapshots.json" >/dev/null
}

# trashed NAME: an item of that name is in the home Trash with its record.
trashed() { [ -e "$TRASH/files/$1" ] && [ -f "$TRASH/info/$1.trashinfo" ]; }

# hoard_folder: the one Hoard folder on the Desktop.
hoard_folder() { find "$DESKTOP" -mindepth 1 -maxdepth 1 -type d -name '* Hoard *' | head -1 | grep .; }

# make_file PATH SIZE_KB [AGE_DAYS]: a real file with that many KB of data.
make_file() {
  mkdir -p "$(dirname "$1")"
  head -c "$(( $2 * 1024 ))" /dev/urandom >"$1"
  if [ -n "${3:-}" ]; then touch -d "$3 days ago" "$1"; fi
}
