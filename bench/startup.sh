#!/usr/bin/env bash
# Start-up time and resident memory of the launcher against a bare Qt Quick
# window (bench_barewindow), both under one Xvfb with the same style, font and
# scene graph backend. Run from the checkout after a build:
#
#   ./dev.sh exec bench/startup.sh [BUILD_DIR]
#
# The development platform server starts once. Then, run by run, the bare
# window and the launcher start alternately, each with a fresh profile, so a
# change in the machine's load falls on both alike. A launcher run waits for
# the first frame of the sign-in screen, signs the demo account in through the
# launcher's bench marks (TARSENN_BENCH_MARKS=1), waits for a usable home
# page, opens every page once and returns home, then opens the creator's 3D
# editor on a new project, imports a generated FBX model there as a player
# does (the page's file dialog, the sandboxed converter) and returns home.
# Memory is read TARSENN_BENCH_SETTLE seconds (default 4) after each step.
#
# Idle cost: on the usable home page the launcher closes what the sign-in
# opened (the update prompt, unread replies), as a player would, and the
# pointer leaves the window; then its processor time (user and system, all
# threads, from /proc) is read over TARSENN_BENCH_IDLE seconds (default 30)
# while the complaint ticker moves, and again with the window minimised. The
# bare window is read the same way, shown and minimised. Goals are shares of
# one core: at most 10 % while the ticker moves, at most 1 % when nothing
# moves.
#
# A second pass starts both programs again with busy loops on all cores but
# one beside them, so a start-up figure that holds only on a quiet machine
# shows as missed.
#
# Figures are medians over TARSENN_BENCH_RUNS runs (default 5, at least 5 for
# a figure that counts). Before them each program starts once unmeasured, so
# both measured starts find the renderer's shader cache filled as a player's
# second start does; that first start is reported on its own.
#
# TARSENN_BENCH_CPUS (a taskset list such as "0,1") runs the programs and the
# busy loops on those cores only: "0,1" shows a two-core machine.
# TARSENN_BENCH_HOG=0 skips the busy pass.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$here/build}
runs=${TARSENN_BENCH_RUNS:-5}
settle=${TARSENN_BENCH_SETTLE:-4}
idle=${TARSENN_BENCH_IDLE:-30}
cpus=${TARSENN_BENCH_CPUS:-}
hog_pass=${TARSENN_BENCH_HOG:-1}
server="$build/bin/tarsenn-devplatform"
launcher="$build/bin/Tarsenn"
bare="$build/bench/bench_barewindow"
modeller="$build/bench/bench_fbxconversion"

die() { printf 'bench/startup.sh: %s\n' "$*" >&2; exit 1; }
for f in "$server" "$launcher" "$bare" "$modeller"; do [ -x "$f" ] || die "missing $f; build first (./dev.sh build)."; done
command -v Xvfb >/dev/null || die "Xvfb is not installed."
[ "$runs" -ge 1 ] 2>/dev/null || die "TARSENN_BENCH_RUNS must be a positive number."
[ "$idle" -ge 1 ] 2>/dev/null || die "TARSENN_BENCH_IDLE must be a positive number of seconds."
if [ -n "$cpus" ]; then
  command -v taskset >/dev/null || die "TARSENN_BENCH_CPUS needs taskset."
  taskset -c "$cpus" true 2>/dev/null || die "TARSENN_BENCH_CPUS=$cpus is not a usable CPU list."
  cores=$(taskset -c "$cpus" nproc)
else
  cores=$(nproc)
fi
hogs=$((cores > 1 ? cores - 1 : 1))

work=$(mktemp -d "${TMPDIR:-/tmp}/tarsenn-bench.XXXXXX")
pids=()
hog_pids=()
pid=
stop_hogs() {
  local p
  for p in "${hog_pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${hog_pids[@]}"; do wait "$p" 2>/dev/null || true; done
  hog_pids=()
}
cleanup() {
  local p
  stop_hogs
  [ -n "$pid" ] && { kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; }
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  [ -n "${TARSENN_BENCH_KEEP:-}" ] || rm -rf "$work"
}
trap cleanup EXIT

pinned() { if [ -n "$cpus" ]; then taskset -c "$cpus" "$@"; else "$@"; fi; }
now_ms() { date +%s%3N; }
rss_mib() { awk '/^VmRSS:/ {printf "%.1f", $2 / 1024}' "/proc/$1/status"; }
loadavg() { cut -d' ' -f1-3 /proc/loadavg; }
ticks_per_second=$(getconf CLK_TCK)
# Processor time (user and system, every thread) of PID over $idle seconds,
# as a percentage of one core.
cpu_percent() {
  local pid=$1 before after
  before=$(awk '{print $14 + $15}' "/proc/$pid/stat")
  sleep "$idle"
  after=$(awk '{print $14 + $15}' "/proc/$pid/stat")
  awk -v t=$((after - before)) -v s="$idle" -v h="$ticks_per_second" 'BEGIN {printf "%.2f", t * 100 / (s * h)}'
}

# Waits until FILE holds the NTH (default first) line "tarsenn-bench MARK
# <ms>" and prints the ms; gives up when process PID has ended or the program
# reports "MARK-failed".
wait_mark() {
  local pid=$1 file=$2 mark=$3 limit=${4:-120} nth=${5:-1} waited=0 line
  while :; do
    line=$(grep "^tarsenn-bench $mark [0-9]*$" "$file" 2>/dev/null | sed -n "${nth}p" || true)
    if [ -n "$line" ]; then printf '%s\n' "${line##* }"; return 0; fi
    grep -q "^tarsenn-bench $mark-failed" "$file" 2>/dev/null && die "the program could not reach \"$mark\" (see $file)."
    kill -0 "$pid" 2>/dev/null || die "the program ended before the \"$mark\" mark: $(tail -n 3 "${file%.out}.err" 2>/dev/null)"
    [ "$waited" -ge $((limit * 20)) ] && die "no \"$mark\" mark within $limit s (see $file)."
    sleep 0.05
    waited=$((waited + 1))
  done
}

# --- server, screen and model ---------------------------------------------------
"$server" --port 0 --state "$work/server-state" >"$work/server.out" 2>"$work/server.err" &
pids+=($!)
for _ in $(seq 600); do grep -qx ready "$work/server.out" && break; sleep 0.1; done
grep -qx ready "$work/server.out" || die "the development server did not start (see $work/server.err)."
value() { sed -n "s/^$1=//p" "$work/server.out" | head -n1; }
origin=$(value origin); ca=$(value ca); user=$(value demo-user); password=$(value demo-password)

exec 5>"$work/display"
Xvfb -displayfd 5 -screen 0 1600x1000x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
exec 5>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || die "Xvfb did not start."
export DISPLAY=":$(head -n1 "$work/display")"
export QT_QPA_PLATFORM=xcb TARSENN_BENCH_MARKS=1
unset QT_QUICK_BACKEND QSG_RHI_BACKEND

# A creator's model of a usual size: 40 parts, about 40,000 triangles, FBX.
"$modeller" --write-creator-model "$work/model.fbx" >/dev/null || die "could not write the creator model."

median() { sort -n | awk '{v[NR]=$1} END {if (NR == 0) print "nan"; else if (NR % 2) print v[(NR+1)/2]; else print (v[NR/2]+v[NR/2+1])/2}'; }

# Starts PROGRAM with a fresh profile below $work/NAME; the renderer's shader
# cache is kept per program across runs. Sets $pid, $out and $start.
start_program() {
  local name=$1 program=$2 profile="$work/profile-$1"
  rm -rf "$profile"
  mkdir -p "$profile/home" "$profile/settings" "$work/cache-$3"
  out="$work/$name.out"
  : >"$out"
  mkfifo "$work/in-$name"
  start=$(now_ms)
  env HOME="$profile/home" XDG_CONFIG_HOME="$profile/home/.config" XDG_DATA_HOME="$profile/home/.local/share" \
    XDG_CACHE_HOME="$work/cache-$3" TARSENN_SMOKE_SETTINGS_DIR="$profile/settings" \
    TARSENN_PLATFORM_ORIGIN="$origin" TARSENN_PLATFORM_CA="$ca" \
    "${pin[@]}" "$program" <"$work/in-$name" >"$out" 2>"$work/$name.err" &
  pid=$!
  exec 4>"$work/in-$name"
}

stop_program() {
  exec 4>&-
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=
  rm -f "$work/in-$1"
}

# Starts PROGRAM (bare|launcher) and sets $frame_ms to the time until its
# first frame; memory after the settle time goes into $work/FILE when given.
first_frame() {
  local kind=$1 tag=$2 rss_file=${3:-} program=$bare frame
  [ "$kind" = launcher ] && program=$launcher
  start_program "$kind-$tag" "$program" "$kind"
  frame=$(wait_mark "$pid" "$out" first-frame 120)
  frame_ms=$((frame - start))
  if [ -n "$rss_file" ]; then
    sleep "$settle"
    rss_mib "$pid" >>"$work/$rss_file"; echo >>"$work/$rss_file"
  fi
}

# The bare window's idle processor time, shown and minimised.
bare_idle() {
  cpu_percent "$pid" >>"$work/b-cpu-shown"; echo >>"$work/b-cpu-shown"
  printf 'minimize\n' >&4
  wait_mark "$pid" "$out" minimized 60 >/dev/null
  sleep "$settle"
  cpu_percent "$pid" >>"$work/b-cpu-minimized"; echo >>"$work/b-cpu-minimized"
}

# One launcher session after its first frame: sign-in, every page, the 3D editor.
launcher_session() {
  local signin home page
  signin=$(now_ms)
  printf 'sign-in %s %s\n' "$user" "$password" >&4
  home=$(wait_mark "$pid" "$out" home 120)
  echo $((home - signin)) >>"$work/l-home"
  sleep "$settle"
  rss_mib "$pid" >>"$work/l-rss-home"; echo >>"$work/l-rss-home"

  printf 'dismiss\n' >&4
  wait_mark "$pid" "$out" dismissed 120 >/dev/null
  grep -q '^tarsenn-bench-note ticker moving' "$out" || ticker_still=$((ticker_still + 1))
  sleep "$settle"
  cpu_percent "$pid" >>"$work/l-cpu-home"; echo >>"$work/l-cpu-home"
  printf 'minimize\n' >&4
  wait_mark "$pid" "$out" minimized 60 >/dev/null
  sleep "$settle"
  cpu_percent "$pid" >>"$work/l-cpu-minimized"; echo >>"$work/l-cpu-minimized"
  printf 'restore\n' >&4
  wait_mark "$pid" "$out" restored 60 >/dev/null

  for page in 2 3 4 5 6 7 8 9 10 0; do
    printf 'page %s\n' "$page" >&4
    wait_mark "$pid" "$out" "page $page" 60 >/dev/null
    sleep 1
  done
  sleep "$settle"
  rss_mib "$pid" >>"$work/l-rss-pages"; echo >>"$work/l-rss-pages"

  printf 'editor %s\n' "$work/model.fbx" >&4
  wait_mark "$pid" "$out" editor 120 >/dev/null
  sleep 2
  printf 'page 0\n' >&4
  # The second "page 0" mark: back from the editor.
  wait_mark "$pid" "$out" "page 0" 60 2 >/dev/null
  sleep "$settle"
  rss_mib "$pid" >>"$work/l-rss-editor"; echo >>"$work/l-rss-editor"
}

pin=()
[ -n "$cpus" ] && pin=(taskset -c "$cpus")
load_before=$(loadavg)

# --- first starts, unmeasured but reported ----------------------------------------
first_frame bare cold; cold_bare=$frame_ms; stop_program bare-cold
first_frame launcher cold; cold_launcher=$frame_ms; stop_program launcher-cold

# --- quiet pass -----------------------------------------------------------------------
for f in b-frame b-rss b-cpu-shown b-cpu-minimized l-frame l-home l-rss-signin l-rss-home l-rss-pages l-rss-editor \
         l-cpu-home l-cpu-minimized; do : >"$work/$f"; done
ticker_still=0
for run in $(seq "$runs"); do
  first_frame bare "$run" b-rss; echo "$frame_ms" >>"$work/b-frame"
  bare_idle
  stop_program "bare-$run"
  first_frame launcher "$run" l-rss-signin; echo "$frame_ms" >>"$work/l-frame"
  launcher_session
  stop_program "launcher-$run"
done

# --- busy pass ------------------------------------------------------------------------
if [ "$hog_pass" != 0 ]; then
  for _ in $(seq "$hogs"); do
    "${pin[@]}" bash -c 'while :; do :; done' &
    hog_pids+=($!)
  done
  : >"$work/hb-frame"; : >"$work/hl-frame"
  for run in $(seq "$runs"); do
    first_frame bare "busy-$run"; echo "$frame_ms" >>"$work/hb-frame"; stop_program "bare-busy-$run"
    first_frame launcher "busy-$run"; echo "$frame_ms" >>"$work/hl-frame"; stop_program "launcher-busy-$run"
  done
  stop_hogs
fi

# --- figures --------------------------------------------------------------------------
bare_frame=$(median <"$work/b-frame"); bare_rss=$(grep . "$work/b-rss" | median)
missed=0
row() { # name launcher bare unit goal-ratio(or -)
  local verdict
  verdict=$(awk -v n="$1" -v l="$2" -v b="$3" -v u="$4" -v g="$5" 'BEGIN {
    r = l / b
    if (g == "-") verdict = "(no goal)"
    else if (r <= g) verdict = sprintf("goal <= %.2fx: goal met", g)
    else verdict = sprintf("goal <= %.2fx: missed by %.2fx (%.0f %s over)", g, r - g, l - g * b, u)
    printf "%-40s %9.1f %-3s  bare %8.1f %-3s  ratio %5.2f  %s\n", n, l, u, b, u, r, verdict
  }')
  printf '%s\n' "$verdict"
  case "$verdict" in *missed*) missed=$((missed + 1)) ;; esac
}
echo "Launcher start-up against a bare Qt Quick window under Xvfb: median of $runs runs each, alternating;"
echo "$cores cores${cpus:+ (taskset $cpus)}; load average $load_before before, $(loadavg) after."
[ "$runs" -ge 5 ] || echo "Fewer than 5 runs: the figures below do not count for the goals."
row "first frame of the sign-in screen" "$(median <"$work/l-frame")" "$bare_frame" ms 1.5
if [ "$hog_pass" != 0 ]; then
  row "first frame, $hogs busy loops beside it" "$(median <"$work/hl-frame")" "$(median <"$work/hb-frame")" ms 1.5
fi
row "first frame, first start (cold caches)" "$cold_launcher" "$cold_bare" ms -
row "sign-in to usable home page" "$(median <"$work/l-home")" "$bare_frame" ms -
row "memory on the sign-in screen" "$(grep . "$work/l-rss-signin" | median)" "$bare_rss" MiB -
row "memory idle on the home page" "$(grep . "$work/l-rss-home" | median)" "$bare_rss" MiB 1.75
row "memory after every page, home" "$(grep . "$work/l-rss-pages" | median)" "$bare_rss" MiB 2.0
row "memory after the 3D editor, home" "$(grep . "$work/l-rss-editor" | median)" "$bare_rss" MiB 2.5
# Processor time as a share of one core:
# name launcher% bare% goal% [note]
cpu_row() {
  local verdict
  verdict=$(awk -v n="$1" -v l="$2" -v b="$3" -v g="$4" -v note="${5:-}" 'BEGIN {
    if (l <= g) verdict = sprintf("goal <= %g %% of a core: goal met", g)
    else verdict = sprintf("goal <= %g %% of a core: missed by %.2f points", g, l - g)
    if (note != "") verdict = verdict " (" note ")"
    printf "%-40s %9.2f %%    bare %8.2f %%                %s\n", n, l, b, verdict
  }')
  printf '%s\n' "$verdict"
  case "$verdict" in *missed*) missed=$((missed + 1)) ;; esac
}
ticker_note="ticker moving"
[ "$ticker_still" -gt 0 ] && ticker_note="ticker still in $ticker_still of $runs runs"
cpu_row "processor idle on the home page" "$(grep . "$work/l-cpu-home" | median)" \
  "$(grep . "$work/b-cpu-shown" | median)" 10 "$ticker_note"
cpu_row "processor idle, window minimised" "$(grep . "$work/l-cpu-minimized" | median)" \
  "$(grep . "$work/b-cpu-minimized" | median)" 1
echo "Memory rows: the bare column is the bare window's idle memory; processor rows: over $idle s, the bare"
echo "window shown and minimised beside them. Goals missed: $missed."
