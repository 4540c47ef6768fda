#!/usr/bin/env bash
# Starts the development platform server, then the launcher against it, and
# stops the server when the launcher exits.
#
#   run-with-launcher.sh BUILD_DIR [launcher args...]
#
# Runs inside the build environment (dev.sh run calls it). Environment:
#   TARSENN_DEVPLATFORM_PORT   port on 127.0.0.1 (default 8443; when it is taken
#                              a free port is used instead; 0: always a free port)
#   TARSENN_DEVPLATFORM_STATE  the server's state folder (certificates); default:
#                              the server's per-user folder
#   TARSENN_READY_TIMEOUT      seconds to wait for the server (default 20)
set -euo pipefail

say() { printf 'run-with-launcher: %s\n' "$*" >&2; }
die() { say "$*"; exit 1; }

[ $# -ge 1 ] || die "usage: run-with-launcher.sh BUILD_DIR [launcher args...]"
build=$1
shift

server="$build/bin/tarsenn-devplatform"
launcher="$build/bin/Tarsenn"
[ -x "$server" ] || die "no development platform server at $server; build first (./dev.sh build)."
[ -x "$launcher" ] || die "no launcher at $launcher; build first (./dev.sh build)."

port=${TARSENN_DEVPLATFORM_PORT:-8443}
state=${TARSENN_DEVPLATFORM_STATE:-}
timeout=${TARSENN_READY_TIMEOUT:-20}

workdir=$(mktemp -d "${TMPDIR:-/tmp}/tarsenn-run.XXXXXX")
server_pid=""

stop_server() {
  if [ -n "$server_pid" ] && kill -0 "$server_pid" 2>/dev/null; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  server_pid=""
}
cleanup() {
  stop_server
  rm -rf "$workdir"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Starts the server on port $1 and waits for its "ready" line. Returns 1 when
# the server ended before it was ready (for example: the port is taken).
start_server() {
  local args=(--port "$1")
  [ -n "$state" ] && args+=(--state "$state")
  : >"$workdir/server.out"
  "$server" "${args[@]}" >"$workdir/server.out" &
  server_pid=$!
  local waited=0
  while ! grep -qx 'ready' "$workdir/server.out"; do
    if ! kill -0 "$server_pid" 2>/dev/null; then
      wait "$server_pid" 2>/dev/null || true
      server_pid=""
      return 1
    fi
    if [ "$waited" -ge $((timeout * 10)) ]; then
      die "the development platform server did not report its origin within ${timeout} s."
    fi
    sleep 0.1
    waited=$((waited + 1))
  done
  return 0
}

if ! start_server "$port"; then
  if [ "$port" != 0 ]; then
    say "port $port is not available; using a free port instead."
    start_server 0 || die "the development platform server did not start (see its messages above)."
  else
    die "the development platform server did not start (see its messages above)."
  fi
fi

value() { sed -n "s/^$1=//p" "$workdir/server.out" | head -n1; }
origin=$(value origin)
ca=$(value ca)
[ -n "$origin" ] || die "the development platform server printed no origin."
export TARSENN_PLATFORM_ORIGIN="$origin"
if [ -n "$ca" ]; then
  export TARSENN_PLATFORM_CA="$ca"
fi

say "platform server at $origin (pid $server_pid)"
[ -n "$ca" ] && say "trusted CA: $ca"
demo_user=$(value demo-user)
demo_password=$(value demo-password)
if [ -n "$demo_user" ]; then
  say "demo account: user \"$demo_user\", password \"$demo_password\""
fi

launch=("$launcher" "$@")
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  command -v xvfb-run >/dev/null || die "no DISPLAY and no xvfb-run; set DISPLAY to show the launcher."
  say "no DISPLAY: starting the launcher under xvfb-run -a (a virtual screen; nothing is shown)."
  launch=(xvfb-run -a "${launch[@]}")
fi

# The launcher runs in a session of its own (with xvfb-run and its X server,
# when used), so an interrupt here ends that whole group before the platform
# server is stopped, and nothing is left behind.
launcher_pid=""
interrupted=0
stop_launcher() {
  interrupted=$1
  [ -n "$launcher_pid" ] || return 0
  # Just after the start the new session may not exist yet: then the program alone.
  kill -TERM -- "-$launcher_pid" 2>/dev/null || kill -TERM "$launcher_pid" 2>/dev/null || true
}
trap 'stop_launcher 130' INT
trap 'stop_launcher 143' TERM
setsid "${launch[@]}" &
launcher_pid=$!
rc=0
while :; do
  set +e
  wait "$launcher_pid"
  rc=$?
  set -e
  # wait also returns when a trapped signal arrives; go on until the launcher is gone.
  kill -0 "$launcher_pid" 2>/dev/null || break
done
launcher_pid=""
if [ "$interrupted" != 0 ]; then
  say "interrupted; stopping the platform server."
  exit "$interrupted"
fi
say "launcher exited with code $rc; stopping the platform server."
exit "$rc"
