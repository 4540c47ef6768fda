#!/usr/bin/env bash
# Tarsenn developer entry point.
#
#   ./dev.sh run              build, start the development platform server and the launcher
#   ./dev.sh test [args]      build and run every test (extra args go to ctest)
#   ./dev.sh setup            only prepare the build environment
#   ./dev.sh build            configure and build
#   ./dev.sh exec CMD...      run a command inside the build environment
#   ./dev.sh fuzz [TARGET] [SECONDS]  build the fuzz targets with clang and run
#                             each (or one) for SECONDS (default 600)
#
# Qt 6.8+ is needed. Where the host has it (Debian 13 and later) everything is
# installed natively; on older hosts a Debian 13 build root is made with
# debootstrap, cached outside the checkout, and each command runs inside it in
# a private mount namespace so no mount outlives the command.
#
# Environment: TARSENN_CACHE (cache folder, default /var/cache/tarsenn),
# TARSENN_BUILD_DIR (default ./build), TARSENN_SANITIZE=1 (address and
# undefined behaviour sanitizers), TARSENN_NATIVE=1 / TARSENN_BUILDROOT=1
# (force one way), TARSENN_JOBS (parallel build and test jobs, default: all
# processors), TARSENN_BUILD_TYPE (CMake build type, default Release; debug
# information makes the build many times larger), TARSENN_CCACHE_DIR (the
# compiler cache's folder, default $TARSENN_CACHE/ccache; point it at an empty
# folder to time a build from scratch without emptying the shared cache).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
cache=${TARSENN_CACHE:-/var/cache/tarsenn}
root="$cache/trixie-root"
ccache_dir=${TARSENN_CCACHE_DIR:-$cache/ccache}
case "$ccache_dir" in /*) ;; *) ccache_dir=$PWD/$ccache_dir ;; esac
if [ "${TARSENN_SANITIZE:-}" = 1 ]; then build=${TARSENN_BUILD_DIR:-$here/build-asan}; else build=${TARSENN_BUILD_DIR:-$here/build}; fi
suite=trixie

packages=(
  g++ clang-19 lld-19 libclang-rt-19-dev cmake ninja-build ccache pkg-config file ca-certificates
  qt6-base-dev qt6-base-private-dev qt6-base-dev-tools
  qt6-declarative-dev qt6-declarative-private-dev qt6-declarative-dev-tools
  qt6-websockets-dev qt6-httpserver-dev
  qt6-quick3d-dev qt6-quick3d-private-dev qt6-quick3d-dev-tools qt6-shadertools-dev
  qt6-qpa-plugins qt6-image-formats-plugins qt6-quick3d-assetimporters-plugin
  qml6-module-qtqml qml6-module-qtqml-models qml6-module-qtqml-workerscript
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-templates
  qml6-module-qtquick-layouts qml6-module-qtquick-window qml6-module-qtquick-dialogs
  qml6-module-qtquick-effects qml6-module-qtquick-shapes qml6-module-qttest
  qml6-module-qtquick3d qml6-module-qtquick3d-assetutils qml6-module-qtquick3d-helpers
  qml6-module-qtcore qml6-module-qtwebsockets qml6-module-qtmultimedia
  libzip-dev libssl-dev libassimp-dev libseccomp-dev
  xvfb xauth fonts-noto-cjk fonts-noto-color-emoji libgl1-mesa-dri unzip openssl qt6-translations-l10n
  chromium
)

# The sanitizer run also needs the symbolizer: without it no suppression that
# names a library function matches, and every leak inside Qt fails its test.
if [ "${TARSENN_SANITIZE:-}" = 1 ]; then packages+=(llvm-19); fi

say() { printf 'dev.sh: %s\n' "$*" >&2; }
die() { say "$*"; exit 1; }

# --- which way to build -----------------------------------------------------

host_has_qt68() {
  local v
  v=$(apt-cache policy qt6-base-dev 2>/dev/null | awk '/Candidate:/ {print $2}')
  [ -n "$v" ] && [ "$v" != "(none)" ] && dpkg --compare-versions "$v" ge 6.8
}

use_buildroot() {
  [ "${TARSENN_BUILDROOT:-}" = 1 ] && return 0
  [ "${TARSENN_NATIVE:-}" = 1 ] && return 1
  if [ -z "${_tarsenn_way:-}" ]; then
    if host_has_qt68; then _tarsenn_way=native; else _tarsenn_way=root; fi
  fi
  [ "$_tarsenn_way" = root ]
}

need_root() {
  [ "$(id -u)" = 0 ] || die "$1 needs root (run it with sudo, or as root)."
}

check_space() {
  local dir=$1 need_mb=$2 have
  mkdir -p "$dir"
  have=$(df -Pm "$dir" | awk 'NR==2 {print $4}')
  [ "${have:-0}" -ge "$need_mb" ] ||
    die "not enough free space in $dir: ${have} MiB free, about ${need_mb} MiB needed."
}

apt_updated=0
apt_update_once() {
  [ "$apt_updated" = 1 ] && return 0
  apt-get update -qq || die "apt-get update failed; is the package archive reachable?"
  apt_updated=1
}

# --- native hosts -------------------------------------------------------------

missing_native() {
  local p missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  printf '%s\n' "${missing[@]}"
}

setup_native() {
  local missing
  missing=$(missing_native)
  [ -z "$missing" ] && return 0
  need_root "Installing the build packages ($(echo $missing | head -c 200)...)"
  check_space /var/cache/apt 3000
  apt_update_once
  # shellcheck disable=SC2086
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing >/dev/null ||
    die "installing packages failed: $missing"
}

# --- build root ---------------------------------------------------------------

host_mirror() {
  # The first Debian archive the host's apt already uses (deb822 and one-line forms).
  local m=""
  if compgen -G '/etc/apt/sources.list.d/*.sources' >/dev/null; then
    m=$(awk 'tolower($1)=="uris:" {print $2}' /etc/apt/sources.list.d/*.sources 2>/dev/null |
        grep -v -- '-security' | grep '/debian/\?$' | head -n1 || true)
  fi
  if [ -z "$m" ] && [ -f /etc/apt/sources.list ]; then
    m=$(awk '$1=="deb" {for (i=2;i<=NF;i++) if ($i ~ /^(https?|file):/) {print $i; break}}' /etc/apt/sources.list |
        grep -v -- '-security' | grep '/debian/\?$' | head -n1 || true)
  fi
  printf '%s' "$m"
}

create_root() {
  need_root "Creating the Debian 13 build root"
  check_space "$cache" 6000
  if ! command -v debootstrap >/dev/null; then
    say "installing debootstrap on the host"
    apt_update_once
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq debootstrap >/dev/null ||
      die "debootstrap is missing and could not be installed."
  fi
  local mirror
  mirror=$(host_mirror)
  [ -n "$mirror" ] || die "could not find a Debian mirror in the host's apt configuration."
  local tmp="$root.new"
  rm -rf "$tmp"
  say "creating the Debian 13 build root in $root from $mirror (a few minutes, once)"
  debootstrap --variant=minbase --include=ca-certificates "$suite" "$tmp" "$mirror" >"$cache/debootstrap.log" 2>&1 ||
    die "debootstrap failed; see $cache/debootstrap.log"
  printf 'deb %s %s main\n' "$mirror" "$suite" >"$tmp/etc/apt/sources.list"
  mv "$tmp" "$root"
}

root_exec() {
  # Runs "$@" inside the build root in a private mount namespace.
  cp -L /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
  mkdir -p "$root$here" "$ccache_dir" "$root/root/.ccache"
  local cwd=$PWD
  case "$cwd" in "$here"|"$here"/*) ;; *) cwd=$here ;; esac
  local envs=(HOME=/root PATH=/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin LANG=C.UTF-8 TERM="${TERM:-dumb}"
              CCACHE_DIR=/root/.ccache CCACHE_MAXSIZE=3G CCACHE_BASEDIR="$here" CCACHE_NOHASHDIR=1 DEBIAN_FRONTEND=noninteractive)
  local v
  for v in $(compgen -e); do
    case "$v" in
      TARSENN_*|QT_*|CTEST_*|DISPLAY|XAUTHORITY|CI|ASAN_OPTIONS|UBSAN_OPTIONS|LSAN_OPTIONS|ASAN_SYMBOLIZER_PATH) envs+=("$v=${!v}") ;;
    esac
  done
  # The checkout is bound last, over /tmp as well, so it keeps its own path.
  unshare -m --propagation private -- /bin/bash -c '
    set -e
    r=$1; co=$2; ccache=$3; cwd=$4; shift 4
    # The root is a mount point of its own, so pivot_root can switch to it.
    mount --bind "$r" "$r"
    mount --rbind /dev "$r/dev"
    mount -t proc proc "$r/proc"
    mount --rbind /sys "$r/sys"
    mount --bind /tmp "$r/tmp"
    mount --bind "$ccache" "$r/root/.ccache"
    mount --bind "$co" "$r$co"
    # pivot_root rather than chroot: the kernel refuses new user namespaces to
    # a chrooted process, and the converter sandbox needs one.
    cd "$r"
    mkdir -p .host-root
    pivot_root . .host-root
    umount -l /.host-root
    exec /usr/bin/env -i "$@"
  ' tarsenn-root "$root" "$here" "$ccache_dir" "$cwd" "${envs[@]}" /bin/bash -c 'cd "$1" && shift && exec "$@"' tarsenn-cmd "$cwd" "$@"
}

setup_root() {
  need_root "The Debian 13 build root"
  command -v unshare >/dev/null || die "unshare (util-linux) is missing on the host."
  [ -d "$root" ] || create_root
  # The root's own package database says what is missing, so a root that
  # another checkout filled with more packages is left alone.
  local missing
  # (dpkg-query fails when it knows a package not at all.)
  missing=$({ dpkg-query --admindir="$root/var/lib/dpkg" -W -f='${Package} ${db:Status-Abbrev}\n' "${packages[@]}" 2>/dev/null || true; } |
    awk '$2 == "ii" {print $1}' | sort | comm -13 - <(printf '%s\n' "${packages[@]}" | sort))
  [ -z "$missing" ] && return 0
  say "installing into the build root: $(echo $missing | head -c 200)"
  check_space "$cache" 3000
  # Another checkout may be installing into the same root: wait for it.
  exec 9>"$cache/.apt.lock"
  flock 9
  # shellcheck disable=SC2086
  root_exec /bin/bash -c 'apt-get update -qq && apt-get install -y -qq -o DPkg::Lock::Timeout=600 --no-install-recommends "$@" >/dev/null' \
    apt $missing || die "installing packages into the build root failed."
  exec 9>&-
}

# --- commands -----------------------------------------------------------------

setup() { if use_buildroot; then setup_root; else setup_native; fi; }

in_env() { if use_buildroot; then root_exec "$@"; else "$@"; fi; }

do_build() {
  setup
  local san=OFF
  [ "${TARSENN_SANITIZE:-}" = 1 ] && san=ON
  local type=${TARSENN_BUILD_TYPE:-Release}
  mkdir -p "$build"
  check_space "$build" 3000
  if ! use_buildroot && [ -n "${TARSENN_CCACHE_DIR:-}" ]; then export CCACHE_DIR=$ccache_dir; fi
  in_env /bin/bash -c '
    set -e
    b=$1; src=$2; san=$3; type=$4
    # The shared precompiled header reaches the compiler through -include; the
    # cache accepts it with these allowances.
    export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
    # clang with its precompiled headers compiles this project in about half
    # the time gcc takes (gcc loads the whole header image into every file).
    compilers=()
    if command -v clang++-19 >/dev/null && command -v ld.lld-19 >/dev/null; then
      compilers=(-DCMAKE_C_COMPILER=clang-19 -DCMAKE_CXX_COMPILER=clang++-19 -DCMAKE_LINKER_TYPE=LLD)
    fi
    want="$san $type ${compilers[*]}"
    if [ ! -f "$b/build.ninja" ] || [ "$(cat "$b/.configured" 2>/dev/null)" != "$want" ]; then
      # A cache made with another compiler cannot be reconfigured in place.
      [ "$(cat "$b/.configured" 2>/dev/null | cut -d" " -f3-)" = "${compilers[*]}" ] || rm -rf "$b/CMakeCache.txt" "$b/CMakeFiles"
      cmake -S "$src" -B "$b" -G Ninja -DCMAKE_BUILD_TYPE="$type" -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
        -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" "${compilers[@]}" \
        -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DTARSENN_SANITIZE="$san" >/dev/null
      echo "$want" >"$b/.configured"
    fi
    cmake --build "$b" -j"${TARSENN_JOBS:-$(nproc)}"
  ' build "$build" "$here" "$san" "$type"
}

do_test() {
  do_build
  if [ "${TARSENN_SANITIZE:-}" = 1 ]; then
    # Every finding fails its test: undefined behaviour stops the program as
    # a memory error does. Leaks inside Qt's and Mesa's own libraries are
    # listed, each with its reason, in the suppressions file.
    export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
    export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
    # The sanitizers split their options at spaces, colons and commas, which
    # a checkout's path may hold: the file's path goes in quotes.
    local quote='"'
    case "$here" in *'"'*) quote="'" ;; esac
    export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$quote$here/tests/sanitizers/lsan.supp$quote:print_suppressions=0}
    export ASAN_SYMBOLIZER_PATH=${ASAN_SYMBOLIZER_PATH:-/usr/lib/llvm-19/bin/llvm-symbolizer}
  fi
  in_env /bin/bash -c '
    b=$1; shift
    cd "$b"
    # Most tests spend their time waiting on local servers, disks and timers,
    # so twice as many run at once as there are build jobs.
    QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$((2 * ${TARSENN_JOBS:-$(nproc)}))" --timeout 600 "$@"
  ' test "$build" "$@"
}

do_fuzz() {
  setup
  local fuzzbuild=${TARSENN_FUZZ_BUILD_DIR:-$here/build-fuzz}
  mkdir -p "$fuzzbuild"
  in_env /bin/bash "$here/tests/fuzz/run.sh" "$here" "$fuzzbuild" "${1:-all}" "${2:-600}"
}

do_run() {
  do_build
  in_env /bin/bash "$here/tools/devplatform/run-with-launcher.sh" "$build" "$@"
}

cmd=${1:-}
[ $# -gt 0 ] && shift
case "$cmd" in
  setup) setup ;;
  build) do_build ;;
  test) do_test "$@" ;;
  run) do_run "$@" ;;
  exec) setup; in_env "$@" ;;
  fuzz) do_fuzz "$@" ;;
  *) sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//'; exit 2 ;;
esac
