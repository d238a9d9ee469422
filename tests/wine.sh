# Wine for the Windows build, sourced by ./run and examples/demo.sh (bash): a 32-bit prefix of
# the project's own under build/, no installer dialogs, and one wineserver kept alive so each
# test program does not pay Wine's start-up.
#   start_wine ROOT          prepares ROOT/build/wineprefix and starts the server
#   wine_restarts_line LOG   the count of programs tests/wine-test-runner.sh started again

start_wine() {
  # Once per run: a second start (the demo inside ./run test, a script of its own) must
  # neither start another server nor end this one.
  [ -n "${TAVELIN_WINE_STARTED:-}" ] && return 0
  export TAVELIN_WINE_STARTED=1
  export WINEPREFIX="$1/build/wineprefix" WINEARCH=win32 WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$WINEPREFIX"
    wineboot --init >/dev/null 2>&1 || true
    # wineboot leaves its own server running for a while; a persistent one can start only
    # once it has gone.
    wineserver -w 2>/dev/null || true
  fi
  # One server, Wine's own, stays alive for the whole run (a server already running keeps
  # running).
  wineserver -p 2>/dev/null || true
  trap 'wineserver -k 2>/dev/null || true' EXIT
}

wine_restarts_line() {
  echo "$(grep -c '^wine-test-runner: restart' "$1" 2>/dev/null || true)" \
    "programs started again by the runner ($1)"
}
