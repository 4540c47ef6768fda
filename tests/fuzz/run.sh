#!/usr/bin/env bash
# Builds the fuzz targets with clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs them. Called by "./dev.sh fuzz" inside
# the build environment:
#
#   run.sh SOURCE BUILD TARGET|all SECONDS
#
# Each target runs for SECONDS on its corpus in tests/fuzz/corpus (read only)
# plus a working corpus in BUILD/fuzz-corpus; inputs that crash, hang, leak or
# break an invariant land in BUILD/fuzz-findings/TARGET/, the run's log beside
# them. Up to TARSENN_JOBS targets run at once.
set -euo pipefail

src=$1 build=$2 which=$3 seconds=$4
jobs=${TARSENN_JOBS:-$(nproc)}
say() { printf 'fuzz: %s\n' "$*" >&2; }
[[ $seconds =~ ^[1-9][0-9]*$ ]] || { say "SECONDS must be a whole number above 0, not '$seconds'"; exit 2; }

if ! command -v clang++-19 >/dev/null ||
   [ ! -e /usr/lib/llvm-19/lib/clang/19/lib/linux/libclang_rt.fuzzer-x86_64.a ]; then
  [ "$(id -u)" = 0 ] || { say "clang-19 and libclang-rt-19-dev are missing; install them as root"; exit 1; }
  say "installing clang-19 and libclang-rt-19-dev"
  apt-get update -qq && apt-get install -y -qq --no-install-recommends clang-19 libclang-rt-19-dev >/dev/null
fi

if [ ! -f "$build/build.ninja" ]; then
  launcher=()
  command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1" \
    -DCMAKE_C_COMPILER=clang-19 -DCMAKE_CXX_COMPILER=clang++-19 "${launcher[@]}" \
    -DTARSENN_FUZZ=ON -DTARSENN_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$build" --target fuzz-targets -j"$jobs"

targets=()
for program in "$build"/fuzz/fuzz-*; do
  name=${program##*/fuzz-}
  if [ "$which" = all ] || [ "$which" = "$name" ]; then targets+=("$name"); fi
done
[ ${#targets[@]} -gt 0 ] || { say "no fuzz target named $which"; exit 2; }

export QT_QPA_PLATFORM=offscreen QT_LOGGING_RULES='*.debug=false;*.warning=false'
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1} UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# The targets' scratch files go to memory where it can be had: several targets
# write, sync and rename files on every input. The folder goes at the end.
#
# A run killed outright cannot remove its folder. So each run holds a lock on
# a file in its folder for as long as it or any fuzzer it started lives (the
# kernel drops it when the last of them dies, however they end), and every
# run first removes the folders of this kind whose lock nobody holds. The lock
# file gets its name only once it is locked, so a run that is just starting
# is never taken for a dead one; a folder without it is left alone.
remove_stale_scratch() {
  local parent=$1 pattern=$2 dir
  [ -d "$parent" ] || return 0
  while IFS= read -r -d '' dir; do
    [ -f "$dir/.run-lock" ] || continue
    if ( exec 9<"$dir/.run-lock" && flock -n 9 ); then
      rm -rf -- "$dir" && say "removed the scratch folder $dir of a run that was killed"
    fi
  done < <(find "$parent" -mindepth 1 -maxdepth 1 -type d -name "$pattern" -user "$(id -u)" -print0 2>/dev/null)
}
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
  remove_stale_scratch /dev/shm 'tarsenn-fuzz.*'
  TMPDIR=$(mktemp -d /dev/shm/tarsenn-fuzz.XXXXXX)
else
  mkdir -p "$build/fuzz-tmp"
  remove_stale_scratch "$build/fuzz-tmp" 'run.*'
  TMPDIR=$(mktemp -d "$build/fuzz-tmp/run.XXXXXX")
fi
export TMPDIR
trap 'rm -rf "$TMPDIR"' EXIT
exec {scratch_lock}>"$TMPDIR/.run-lock.new"
flock -n "$scratch_lock" || { say "cannot lock the scratch folder $TMPDIR"; exit 1; }
mv -- "$TMPDIR/.run-lock.new" "$TMPDIR/.run-lock"

run_one() {
  local name=$1 findings=$build/fuzz-findings/$1 work=$build/fuzz-corpus/$1
  mkdir -p "$findings" "$work"
  rm -f "$findings.failed"
  local rc=0
  "$build/fuzz/fuzz-$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -print_final_stats=1 \
    -artifact_prefix="$findings/" "$work" "$src/tests/fuzz/corpus/$name" >"$findings.log" 2>&1 || rc=$?
  local runs cov found
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$findings.log" | tail -n1)
  cov=$(grep -o 'cov: [0-9]* ft: [0-9]*' "$findings.log" | tail -n1)
  found=$(find "$findings" -maxdepth 1 -type f | wc -l)
  # A run that failed without leaving an input (a bad option, a program that
  # cannot start) is a failure too, not a clean run.
  if [ "$rc" -ne 0 ] && [ "$found" -eq 0 ]; then
    echo "exit $rc without an input; see $findings.log" >"$findings.failed"
    found="exit $rc, no"
  fi
  printf '%-24s %12s runs  %-22s %s finding(s)\n' "$name" "${runs:-?}" "${cov:-cov: ?}" "$found"
}

say "running ${#targets[@]} target(s) for ${seconds}s each, up to $jobs at once; findings in $build/fuzz-findings"
active=0
for name in "${targets[@]}"; do
  run_one "$name" &
  active=$((active + 1))
  if [ "$active" -ge "$jobs" ]; then wait -n; active=$((active - 1)); fi
done
wait

total=$(find "$build/fuzz-findings" -mindepth 2 -maxdepth 2 -type f | wc -l)
failed=$(find "$build/fuzz-findings" -maxdepth 1 -name '*.failed' | wc -l)
[ "$failed" -eq 0 ] || say "$failed target(s) failed without an input: $build/fuzz-findings/*.failed"
[ "$total" -eq 0 ] || say "$total finding(s) in $build/fuzz-findings"
[ "$total" -eq 0 ] && [ "$failed" -eq 0 ] || exit 1
