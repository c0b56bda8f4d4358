#!/usr/bin/env bash
# Runs every command a sysop copies from README.md and docs/SYSOP.md (the lines of their
# ```sh blocks), in the order the pages give them, one shell per page, from the source
# folder: the build and the install, the set-up of a node folder, the board's command lines,
# the recipe that tries a call with Debian's telnet, watching that call, --check, the
# backup and the uninstall. The sysop's guide runs twice, once for each install route:
# from the source (its package lines left out), then from the Debian package, built by the
# guide's own line and installed as root (its source lines left out).
#
# The commands run as written, with these changes only, so that nothing outside a
# temporary folder is touched: each route has a folder of its own, under which lie the
# install prefix /usr/local (its usr/local/bin first on PATH, as /usr/local/bin is on a
# sysop's), the package's root (dpkg --root: /usr/games and /usr/share/games lie there,
# the package's dependencies must be installed on this machine, and /usr/games is not on
# PATH, as on root's), the board folder /opt/bbs and HOME; the recipe's port 2323 is a
# free one (one of FIVEDRAW_TEST_PORTS, LOW-HIGH, when that is set, otherwise one the kernel
# picks). The board's command lines name the source's door, which the package route
# replaces with the package's, as the guide says. The uninstall and the reading of the log
# run last, once calls have used the door. Commands a sysop types into (telnet, the
# watcher, the door at a terminal) get their keys from this script, and their screens are
# checked. A command this script does not know how to run fails the run, so a new command
# in the guide cannot go untried.
#
# Usage: tests/guide/guide_commands.sh [SOURCE_FOLDER]
set -euo pipefail
source_dir=$(cd "${1:-$(dirname "$0")/../..}" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/fivedraw-guide-XXXXXX")
# Every process started in the background, by its pid, one a line: kept in a file, since the
# pages run in subshells of their own. Each such process leads a process group (the
# listeners a session of their own), and its whole group is ended.
pids="$work/background.pids"
: >"$pids"
remember() { echo "$1" >>"$pids"; }
end_group() {
  local pid=$1
  kill -KILL -- "-$pid" 2>/dev/null || kill -KILL "$pid" 2>/dev/null || true
  for _ in $(seq 50); do kill -0 -- "-$pid" 2>/dev/null || kill -0 "$pid" 2>/dev/null || return 0; sleep 0.1; done
}
cleanup() {
  local pid
  while read -r pid; do end_group "$pid"; done <"$pids"
  rm -rf "$work"
}
trap cleanup EXIT
route=source  # the install route of the page that runs: source or package
base=$work/$route

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

# A port for a listener that must be told one in advance: the first of FIVEDRAW_TEST_PORTS
# (LOW-HIGH) that nothing listens on when it is set, otherwise one the kernel picked.
free_port() {
  if [ -n "${FIVEDRAW_TEST_PORTS:-}" ]; then
    local low=${FIVEDRAW_TEST_PORTS%-*} high=${FIVEDRAW_TEST_PORTS#*-} p
    for ((p = low; p <= high; p++)); do
      [ -n "$(ss -ltnH "sport = :$p" 2>/dev/null)" ] || { echo "$p"; return 0; }
    done
    fail "no free port in FIVEDRAW_TEST_PORTS=$FIVEDRAW_TEST_PORTS"
  fi
  perl -MIO::Socket::INET -e 'print IO::Socket::INET->new(Listen => 1, LocalAddr => "127.0.0.1", LocalPort => 0)->sockport, "\n"'
}
port=$(free_port)

# The ```sh lines of a page, comments and blank lines left out.
commands_of() {
  awk '/^ *```sh$/ { inside = 1; next } /^ *```/ { inside = 0 } inside' "$1" |
    sed -e 's/^ *//' -e 's/[[:space:]]\{2,\}#.*$//' -e '/^#/d' -e '/^[[:space:]]*$/d'
}

# The command with the folders and the port of this run.
localised() {
  local line=$1
  if [ "$route" = package ]; then
    line=${line//\/usr\/local\/bin\/fivedraw/\/usr\/games\/fivedraw}
    line=${line//\/usr\/games/$base/root/usr/games}
    line=${line//\/usr\/share\/games/$base/root/usr/share/games}
  fi
  line=${line//\/usr\/local/$base/usr/local}
  line=${line//\/opt\/bbs/$base/opt/bbs}
  echo "${line//2323/$port}"
}

# Whether a line belongs to the other install route than the one that runs.
other_route() {
  case "$route:$1" in
    package:tools/deps.sh* | package:cmake* | package:door=/usr/local/* | package:"xargs rm "*) return 0 ;;
    source:tools/package.sh | source:"apt install "* | source:door=/usr/games/* | source:"apt remove "*) return 0 ;;
  esac
  return 1
}

# Every path to this door's files that the installed man page names is there.
man_page_paths_exist() {
  local page=$1 root=$2 path
  [ -f "$page" ] || fail "no man page at $page"
  while read -r path; do
    path=${path%.}
    [ -e "$root$path" ] || fail "the man page $page names $path, which the install did not make"
  done < <({ zcat -f "$page"; } | grep -o '/[^ ]*/\(games/\)\{0,1\}fivedraw[^ ]*' | grep -v '^/opt/' | sort -u)
}

# The package's install as root, into the route's root: every package it depends on must
# be installed here (dpkg then only skips its own check of them in that empty root).
install_package() {
  local deb=$1 dependency
  mkdir -p "$base/root/var/lib/dpkg/info" "$base/root/var/lib/dpkg/updates"
  touch "$base/root/var/lib/dpkg/status"
  for dependency in $(dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed -e 's/(.*)//' -e 's/|.*//'); do
    dpkg-query -W -f='${Status}' "$dependency" 2>/dev/null | grep -q "install ok installed" ||
      fail "the package depends on $dependency, which is not installed here"
  done
  dpkg --root="$base/root" --force-depends -i "$deb" >"$work/dpkg.log" 2>&1 ||
    fail "dpkg could not install $deb: $(cat "$work/dpkg.log")"
  man_page_paths_exist "$base/root/usr/share/man/man6/fivedraw.6.gz" "$base/root"
}

# Waits until a file holds a text, for at most the given seconds.
wait_for() {
  local file=$1 text=$2 seconds=$3
  for _ in $(seq $((seconds * 10))); do
    grep -qF -- "$text" "$file" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

# Keys a caller types, each after a pause: "2 x 1 Q" waits 2 s, types x, waits 1 s, ...
typed() {
  while [ $# -gt 0 ]; do
    sleep "$1"
    [ $# -gt 1 ] && printf '%s' "$2"
    shift 2 || shift
  done
}

# The board's side of the board command lines: drop files in the node folder, as a board
# writes them (DOOR32.SYS naming descriptor 3, where the socket is handed over).
board_writes_drop_files() {
  mkdir -p "$base/opt/bbs/node1"
  cp "$source_dir/share/DOOR.SYS" "$base/opt/bbs/node1/DOOR.SYS"
  cp "$source_dir/share/DOOR32.SYS" "$base/opt/bbs/node1/door32.sys"
}

# The listener the guide starts in its own terminal (a board): here it runs in the
# background, without a terminal, until the next one is started or the run ends.
listener_pid=
stop_listener() {
  [ -z "$listener_pid" ] || { end_group "$listener_pid"; wait "$listener_pid" 2>/dev/null || true; }
  listener_pid=
}
start_listener() {
  stop_listener
  setsid bash -c "exec $1" </dev/null >>"$work/listener.log" 2>&1 &
  listener_pid=$!
  remember "$listener_pid"
  for _ in $(seq 50); do ss -ltn | grep -q ":$port " && return 0; sleep 0.1; done
  fail "nothing listens on port $port after: $1"
}

# A call through telnet, in the background: keys to the main menu, a pause of the given
# seconds (a watcher may look on meanwhile), then quit. Enter follows each key: telnet sends a line at a time where nobody
# negotiates character mode (socat), and the door takes a lone Enter as nothing.
call_pid=
telnet_call() {
  local transcript=$1 command=$2 pause=${3:-2}
  typed 2 $' \r' "$pause" $'Q\r' 1 $'N\r' 4 |
    script -qfec "stty rows 30 cols 80; $command" "$transcript" >/dev/null 2>&1 &
  call_pid=$!
  remember "$call_pid"
  wait_for "$transcript" "Choice -=>" 15 || fail "no main menu through '$command':
$(tail -c 600 "$transcript" | cat -v)"
}

# Waits for the call in the background to end; it must have ended at the board.
call_ended() {
  [ -n "$call_pid" ] || return 0
  local transcript=$1
  wait "$call_pid" || true
  call_pid=
  grep -qF "Please wait for the BBS to reload" "$transcript" ||
    fail "the telnet call did not end at the board: $(tail -c 600 "$transcript" | cat -v)"
}

# Runs one command of the guide; next is the command after it.
run_line() {
  local line=$1 next=$2 here
  other_route "$line" && return 0
  here=$(localised "$line")
  case "$line" in
    tail* | "apt remove "* | "xargs rm "*) ;;
    *) echo "+ $line" ;;
  esac
  case "$line" in
    *"--watch"*) ;;
    *) call_ended "$work/telnet.log" ;;
  esac
  case "$line" in
    *"&& /usr/local/bin/fivedraw --stdio "* | *"&& /usr/local/bin/fivedraw "*DOOR.SYS)
      # The caller on standard input and output: its keys in, the screens out.
      board_writes_drop_files
      typed 2 " " 2 Q 1 N 3 | setsid -w bash -c "$here" >"$work/stdio.out" 2>&1 ||
        fail "'$line' ended with $?"
      grep -qF "Please wait for the BBS to reload" "$work/stdio.out" ||
        fail "'$line' did not play: $(tail -c 400 "$work/stdio.out" | cat -v)" ;;
    *"&& /usr/local/bin/fivedraw "*door32.sys)
      # The board's telnet socket inherited: the board is systemd-socket-activate, the
      # caller Debian's telnet.
      board_writes_drop_files
      start_listener "systemd-socket-activate -l 127.0.0.1:$port -a bash -c '$here'"
      telnet_call "$work/board.log" "telnet 127.0.0.1 $port"
      call_ended "$work/board.log" ;;
    tools/test.sh)
      echo "  (it is the command that runs this test)" ;;
    tools/play.sh)
      # The door at a terminal: here there is none, and the door says so and ends.
      setsid -w bash -c "$here" </dev/null >"$work/play.out" 2>&1 || true
      grep -qF "No terminal to ask the caller's name at" "$work/play.out" ||
        fail "tools/play.sh: $(tail -5 "$work/play.out")" ;;
    tail* | "apt remove "* | "xargs rm "*)
      # Reading the log, once calls have written it, and the uninstall: at the end.
      deferred+=("$line") ;;
    tools/deps.sh* | cmake* | mkdir* | cp* | "cd "* | '"$door" --check'* | "tar "*)
      eval "$here" </dev/null
      if [[ $line == "cmake --install "* ]]; then
        man_page_paths_exist "$base/usr/local/share/man/man6/fivedraw.6" ""
      fi ;;
    door=*)
      # The door and its samples, named for the boxes that follow.
      eval "$here"
      export door samples
      [ -x "$door" ] && [ -f "$samples/FIVEDRAW.CFG" ] || fail "'$line' names no door or samples" ;;
    tools/package.sh)
      package=$(eval "$here" </dev/null | tail -n 1)
      [ -f "$package" ] || fail "tools/package.sh printed no package: $package" ;;
    "apt install "*)
      # The package as root into this route's root; the other packages it names are
      # Debian's, installed here already.
      local word
      for word in ${line#apt install }; do
        case "$word" in
          ./build/package/fivedraw_*.deb) install_package "$package" ;;
          *) dpkg-query -W -f='${Status}' "$word" 2>/dev/null | grep -q "install ok installed" ||
               fail "$word is not installed here" ;;
        esac
      done
      if command -v fivedraw >/dev/null; then fail "a fivedraw on PATH: $(command -v fivedraw)"; fi ;;
    *'"$door" --watch'*)
      # While the recipe's call runs: attach, look, detach with Ctrl-].
      typed 2 $'\x1d' 1 | script -qfec "stty rows 30 cols 80; $here" "$work/watch.log" >/dev/null 2>&1 || true
      grep -qF "Jane Caller" "$work/watch.log" ||
        fail "the watcher showed no call: $(tail -c 600 "$work/watch.log" | cat -v)" ;;
    "systemd-socket-activate "* | "socat "*)
      start_listener "$here" ;;
    "telnet "*)
      # A watcher that follows looks on for a while.
      if [[ $next == *"fivedraw --watch"* ]]; then
        telnet_call "$work/telnet.log" "$here" 10
      else
        telnet_call "$work/telnet.log" "$here"
      fi ;;
    *)
      fail "the guide gives a command this test does not run: $line" ;;
  esac
}

# Runs a line deferred to the end of the page.
run_deferred() {
  local line=$1
  echo "+ $line"
  case "$line" in
    tail*)
      # Something goes wrong first: the board names a drop file that is not there.
      (cd "$base/opt/bbs/doors/fivedraw" && setsid -w "$door" "$base/opt/bbs/node1/NOPE.SYS" \
        </dev/null >/dev/null 2>&1) || true
      eval "$(localised "$line")" </dev/null | tee "$work/tail.out"
      grep -qF "NOPE.SYS" "$work/tail.out" || fail "the log does not name the missing drop file" ;;
    "apt remove "*)
      dpkg --root="$base/root" -r "${line#apt remove }" >"$work/dpkg.log" 2>&1 ||
        fail "dpkg could not remove the package: $(cat "$work/dpkg.log")"
      [ ! -e "$door" ] || fail "'$line' left $door" ;;
    "xargs rm "*)
      # In the clone of the source, where the build folder is.
      (cd "$source_dir" && eval "$(localised "$line")" </dev/null)
      [ ! -e "$door" ] || fail "'$line' left $door" ;;
  esac
}

run_page() {
  local page=$1
  route=$2
  base=$work/$route
  echo "== $page (from the $route)"
  (
    cd "$source_dir"
    export HOME="$base/home"
    if [ "$route" = source ]; then export PATH="$base/usr/local/bin:$PATH"; fi
    mkdir -p "$HOME"
    deferred=()
    local lines=() i
    mapfile -t lines < <(commands_of "$source_dir/$page")
    for ((i = 0; i < ${#lines[@]}; i++)); do run_line "${lines[i]}" "${lines[i + 1]:-}" </dev/null; done
    call_ended "$work/telnet.log"
    # The page's last listener ends with it: the next page may install another door.
    stop_listener
    # The log first, while the door is installed; the uninstall after it.
    for line in "${deferred[@]}"; do [[ $line != tail* ]] || run_deferred "$line"; done
    for line in "${deferred[@]}"; do [[ $line == tail* ]] || run_deferred "$line"; done
  )
}

run_page README.md source
run_page docs/SYSOP.md source
if [ "$(id -u)" -ne 0 ]; then
  # The package route is root's, as the guide says: dpkg installs as root only.
  echo "The guide's package route needs root; it was not run."
  exit 0
fi
run_page docs/SYSOP.md package
echo "Every command of the guides ran, after each install."
