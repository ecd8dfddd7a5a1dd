#!/usr/bin/env bash
# Runs the built VST3 in the real host, headless: its Lua session tool with the dummy backend makes
# a session with a MIDI track playing pads 1 to 16, exports it, saves it, reopens it and exports again;
# the test binary checks both exports against the module's own render.
#   tests/host/ardour/run.sh BUILD_DIR
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:?usage: run.sh BUILD_DIR}" && pwd)"
# The host corrupts its heap around an export now and then (6 session runs in 35 here, with or
# without our plug-in on the track) and dies of it: a run that dies so is tried again, 5 times at most.
tries=5
start=$(date +%s)

step() { echo "==> [$(( $(date +%s) - start )) s] $*"; }

bundle=$(find "$build/Vantor_artefacts" -maxdepth 3 -type d -name Vantor.vst3 | head -1)
[ -n "$bundle" ] || { echo "no Vantor.vst3 under $build/Vantor_artefacts"; exit 1; }
tests_binary="$build/tests/vantor_tests"
[ -x "$tests_binary" ] || { echo "no test binary $tests_binary"; exit 1; }

# The host's own tools, wherever this version of the package puts them.
lua_tool=$(dpkg -L ardour | grep -E '/bin/ardour[0-9]+-lua$' | head -1)
scanner=$(dpkg -L ardour | grep -E '/ardour-vst3-scanner$' | head -1)
[ -x "$lua_tool" ] && [ -x "$scanner" ] || { echo "the host's Lua session tool or VST3 scanner is missing"; exit 1; }
host_libs=$(dirname "$scanner")
config_name=$(basename "$lua_tool" -lua)   # "ardour7": the host's folder in the config home

# A throw-away home: the host's configuration, caches and plug-in search path live there only.
work=$(mktemp -d /tmp/vantor-host.XXXXXX)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache" XDG_DATA_HOME="$HOME/.local/share"
host_config="$XDG_CONFIG_HOME/$config_name"
mkdir -p "$HOME/.vst3" "$host_config/scripts" "$host_config/export" "$work/exports"
ln -s "$bundle" "$HOME/.vst3/Vantor.vst3"
cp "$here/pad-notes.lua" "$host_config/scripts/"
cp "$here/vantor-check.preset" "$host_config/export/"
session="$work/session"

step "Scanning the VST3 with the host's scanner ($bundle)"
LD_LIBRARY_PATH="$host_libs" "$scanner" -f "$HOME/.vst3/Vantor.vst3" > "$work/scan.log" 2>&1 \
    || { cat "$work/scan.log"; echo "the host's scanner failed"; exit 1; }
grep -q "Found Plugin: Vantor" "$work/scan.log" || { cat "$work/scan.log"; echo "the scanner did not find Vantor"; exit 1; }

# One session run. A run that died of a signal after its export started is tried again; anything
# else (a failed check, a time-out, a death before the export) fails at once.
run_session() {
    local mode=$1 exports=$2 log="$work/$1.log" rc
    for try in $(seq 1 "$tries"); do
        step "Host session: $mode (try $try of $tries)"
        [ "$mode" = create ] && rm -rf "$session"
        rm -rf "$exports" && mkdir -p "$exports"
        rc=0
        VANTOR_SESSION_MODE=$mode VANTOR_SESSION_DIR="$session" VANTOR_EXPORT_DIR="$exports" \
            timeout -k 10 600 "$lua_tool" "$here/session.lua" < /dev/null > "$log" 2>&1 || rc=$?
        grep "^ardour-check:" "$log" || true
        if [ "$rc" -eq 0 ] && grep -q "^ardour-check:.*done" "$log"; then
            return 0
        fi
        if [ "$rc" -gt 128 ] && [ "$rc" -ne 137 ] && grep -q "^ardour-check:.*export started" "$log" \
            && ! grep -q "^ardour-check:.*FAILED" "$log"; then
            echo "==> The host died of signal $(( rc - 128 )) after its export started; its last lines:"
            tail -15 "$log"
            continue
        fi
        echo "==> The host session failed (status $rc); its log:"
        tail -60 "$log"
        return 1
    done
    echo "==> The host died in each of $tries tries"
    return 1
}

check_export() {
    local exports=$1 file
    file=$(find "$exports" -name '*.wav' | head -1)
    [ -n "$file" ] || { echo "the export wrote no WAV file"; ls -la "$exports"; return 1; }
    step "Checking $(basename "$file") against the module's render"
    VANTOR_HOST_EXPORT="$file" xvfb-run -a -s "-screen 0 1280x1024x24" \
        "$tests_binary" --gtest_filter='ArdourSession.*' --gtest_brief=0
}

run_session create "$work/exports/created"
check_export "$work/exports/created"
run_session reopen "$work/exports/reopened"
check_export "$work/exports/reopened"
step "The host plays every pad, keeps the pad settings and reopens the session"
