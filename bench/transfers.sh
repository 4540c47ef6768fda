#!/bin/sh
# Install and update speed in one run (after a build): multi-file
# verification against sha256sum, extraction against unzip -q, and the 1 %
# update against a full download, each with its ratio, the goal and whether it
# was met, plus the core count. Sizes in MiB; THREADS caps the workers (0: one
# per core), e.g. 2 to show a two-core machine.
#
#   bench/transfers.sh [SIZE_MIB [THREADS [FOLDER]]]    (defaults 1024 0 /tmp)
set -eu
size=${1:-1024}
threads=${2:-0}
folder=${3:-/tmp}
bin=${TARSENN_BUILD_DIR:-build}/bench
out=$(mktemp "$folder/bench-transfers-XXXXXX")
trap 'rm -f "$out"' EXIT
# The package: large assets of the given size plus 20 small files per MiB
# (20,000 for 1 GiB); the update: a build of the given size, 1 % changed.
"$bin/bench_package" --dir "$folder" --large-mib "$size" --small-files $((size * 20)) --rounds 3 \
    --threads "$threads" | tee -a "$out"
mkdir -p "$folder/bench-contentupdate.$$"
"$bin/bench_contentupdate" --dir "$folder/bench-contentupdate.$$" --size-mib "$size" --change-percent 1 \
    --threads "$threads" | tee -a "$out" || true
rm -rf "$folder/bench-contentupdate.$$"
echo
echo "Summary ($(nproc) processors available):"
grep -E '^cores:|goal ' "$out" | sort -u
