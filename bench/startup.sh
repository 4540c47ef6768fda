#!/usr/bin/env bash
# Start-up time and resident memory of the launcher against a bare Qt Quick
# window (bench_barewindow), both under one Xvfb with the same style, font and
# scene graph backend. Run from the checkout after a build:
#
#   ./dev.sh exec bench/startup.sh [BUILD_DIR]
#
# Each run starts the development platform server once, then the launcher with
# a fresh profile: it waits for the first frame of the sign-in screen, signs
# the demo account in through the launcher's bench marks
# (TARSENN_BENCH_MARKS=1), waits for a usable home page, opens every page once
# and returns home. Figures are medians over TARSENN_BENCH_RUNS runs (default
# 3); memory is read TARSENN_BENCH_SETTLE seconds (default 4) after each step.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$here/build}
runs=${TARSENN_BENCH_RUNS:-3}
settle=${TARSENN_BENCH_SETTLE:-4}
server="$build/bin/tarsenn-devplatform"
launcher="$build/bin/Tarsenn"
bare="$build/bench/bench_barewindow"

die() { printf 'bench/startup.sh: %s\n' "$*" >&2; exit 1; }
for f in "$server" "$launcher" "$bare"; do [ -x "$f" ] || die "missing $f; build first (./dev.sh build)."; done
command -v Xvfb >/dev/null || die "Xvfb is not installed."

work=$(mktemp -d "${TMPDIR:-/tmp}/tarsenn-bench.XXXXXX")
pids=()
cleanup() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

now_ms() { date +%s%3N; }
rss_mib() { awk '/^VmRSS:/ {printf "%.1f", $2 / 1024}' "/proc/$1/status"; }

# Waits until FILE holds a line "tarsenn-bench MARK <ms>" and prints the ms;
# gives up when process PID has ended.
wait_mark() {
  local pid=$1 file=$2 mark=$3 limit=${4:-120} waited=0 line
  while :; do
    line=$(grep -m1 "^tarsenn-bench $mark [0-9]*$" "$file" 2>/dev/null || true)
    if [ -n "$line" ]; then printf '%s\n' "${line##* }"; return 0; fi
    kill -0 "$pid" 2>/dev/null || die "the program ended before the \"$mark\" mark: $(tail -n 3 "${file%.out}.err" 2>/dev/null)"
    [ "$waited" -ge $((limit * 20)) ] && die "no \"$mark\" mark within $limit s (see $file)."
    sleep 0.05
    waited=$((waited + 1))
  done
}

# --- server and screen ----------------------------------------------------------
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

median() { sort -n | awk '{v[NR]=$1} END {if (NR == 0) print "nan"; else if (NR % 2) print v[(NR+1)/2]; else print (v[NR/2]+v[NR/2+1])/2}'; }

# --- the bare window ------------------------------------------------------------
: >"$work/bare-frame"; : >"$work/bare-rss"
for run in $(seq "$runs"); do
  out="$work/bare-$run.out"
  start=$(now_ms)
  "$bare" >"$out" 2>"$work/bare-$run.err" &
  pid=$!; pids+=("$pid")
  frame=$(wait_mark "$pid" "$out" first-frame 60)
  echo $((frame - start)) >>"$work/bare-frame"
  sleep "$settle"
  rss_mib "$pid" >>"$work/bare-rss"; echo >>"$work/bare-rss"
  kill "$pid"; wait "$pid" 2>/dev/null || true
done

# --- the launcher ---------------------------------------------------------------
pages=(2 3 4 5 6 7 8 9 10)
for f in frame home rss-signin rss-home rss-pages; do : >"$work/l-$f"; done
for run in $(seq "$runs"); do
  profile="$work/profile-$run"
  mkdir -p "$profile/home" "$profile/settings"
  out="$work/launcher-$run.out"
  mkfifo "$work/in-$run"
  start=$(now_ms)
  env HOME="$profile/home" XDG_CONFIG_HOME="$profile/home/.config" XDG_DATA_HOME="$profile/home/.local/share" \
    XDG_CACHE_HOME="$profile/home/.cache" TARSENN_SMOKE_SETTINGS_DIR="$profile/settings" \
    TARSENN_PLATFORM_ORIGIN="$origin" TARSENN_PLATFORM_CA="$ca" \
    "$launcher" <"$work/in-$run" >"$out" 2>"$work/launcher-$run.err" &
  pid=$!; pids+=("$pid")
  exec 4>"$work/in-$run"
  frame=$(wait_mark "$pid" "$out" first-frame 120)
  echo $((frame - start)) >>"$work/l-frame"
  sleep "$settle"
  rss_mib "$pid" >>"$work/l-rss-signin"; echo >>"$work/l-rss-signin"

  signin=$(now_ms)
  printf 'sign-in %s %s\n' "$user" "$password" >&4
  home=$(wait_mark "$pid" "$out" home 120)
  echo $((home - signin)) >>"$work/l-home"
  sleep "$settle"
  rss_mib "$pid" >>"$work/l-rss-home"; echo >>"$work/l-rss-home"

  for page in "${pages[@]}" 0; do
    printf 'page %s\n' "$page" >&4
    wait_mark "$pid" "$out" "page $page" 60 >/dev/null
    sleep 1
  done
  sleep "$settle"
  rss_mib "$pid" >>"$work/l-rss-pages"; echo >>"$work/l-rss-pages"
  exec 4>&-
  kill "$pid"; wait "$pid" 2>/dev/null || true
done

# --- figures --------------------------------------------------------------------
bare_frame=$(median <"$work/bare-frame"); bare_rss=$(grep . "$work/bare-rss" | median)
row() { # name launcher bare unit goal-ratio(or -)
  awk -v n="$1" -v l="$2" -v b="$3" -v u="$4" -v g="$5" 'BEGIN {
    r = l / b
    if (g == "-") verdict = "(no goal)"
    else if (r <= g) verdict = sprintf("goal met (<= %.1fx)", g)
    else verdict = sprintf("goal missed by %.2fx (%.0f %s over %.1fx)", r - g, l - g * b, u, g)
    printf "%-34s %9.1f %-3s  bare %8.1f %-3s  ratio %5.2f  %s\n", n, l, u, b, u, r, verdict
  }'
}
echo "Launcher start-up against a bare Qt Quick window (median of $runs runs under Xvfb; bare column: the bare window's first frame and idle memory)"
row "first frame of the sign-in screen" "$(median <"$work/l-frame")" "$bare_frame" ms 2
row "sign-in to usable home page" "$(median <"$work/l-home")" "$bare_frame" ms -
row "memory on the sign-in screen" "$(grep . "$work/l-rss-signin" | median)" "$bare_rss" MiB -
row "memory idle on the home page" "$(grep . "$work/l-rss-home" | median)" "$bare_rss" MiB 2
row "memory after every page, home" "$(grep . "$work/l-rss-pages" | median)" "$bare_rss" MiB 2.5
