#!/usr/bin/env bash
# Plays the same song on the same samples through Vantor's offline renderer and DrumGizmo's
# command-line renderer, whole processes alternated, and prints CPU time, wall time and peak
# memory of each run side by side with their medians, then the time each takes to load the kit.
#
#   tools/compare-renderers.sh [--pairs 7] [--block 256] [--build build] [--drumgizmo-speed 2]
#                              [--kit kit.vantor | sample1 ... sample16]
#
# Without a kit or samples it uses the build's factory kit. DrumGizmo is installed from Debian
# when it is missing (only this script does that). The work folder is build/comparison.
#
# DrumGizmo 0.9.20's MIDI file input plays a file at half its tempo (a note written at 1 s sounds
# at 2 s, whatever the file's tempo and resolution), so it is given speed=2 to play the song as
# written, in the same 64 s; --drumgizmo-speed 1 gives it the song at half tempo instead.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
pairs=7
block=256
speed=2
build="$root/build"
sources=()

while [ $# -gt 0 ]; do
    case "$1" in
        --pairs) pairs="$2"; shift 2 ;;
        --block) block="$2"; shift 2 ;;
        --drumgizmo-speed) speed="$2"; shift 2 ;;
        --build) build="$(cd "$2" && pwd)"; shift 2 ;;
        --kit) sources+=(--kit "$2"); shift 2 ;;
        -h|--help) sed -n '2,14p' "$0"; exit 0 ;;
        *) sources+=("$1"); shift ;;
    esac
done

case "$pairs$block" in
    ""|*[!0-9]*) echo "--pairs and --block take whole numbers" >&2; exit 2 ;;
esac
case "$speed" in
    ""|*[!0-9.]*) echo "--drumgizmo-speed takes a number" >&2; exit 2 ;;
esac

make_comparison="$build/tools/vantor_make_comparison"
render="$build/bench/vantor_render"
for tool in "$make_comparison" "$render"; do
    if [ ! -x "$tool" ]; then
        echo "missing $tool: build with -DVANTOR_BUILD_BENCH=ON first" >&2
        exit 1
    fi
done

if ! command -v drumgizmo > /dev/null; then
    echo "==> Installing drumgizmo"
    sudo=""
    if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update -q
    $sudo apt-get install -y -q --no-install-recommends drumgizmo
fi

work="$build/comparison"
rm -rf "$work"
mkdir -p "$work"
echo "==> Making the kits and the song in $work"
"$make_comparison" ${sources[@]+"${sources[@]}"} "$work"

vantor=("$render" --rate 48000 --block "$block" --kit "$work/kit.vantor" "$work/pattern.mid" "$work/vantor.wav")
drumgizmo=(drumgizmo -i midifile -I "file=$work/pattern.mid,speed=$speed,midimap=$work/midimap.xml"
           -o wavfile -O "file=$work/drumgizmo_,srate=48000" "$work/drumkit.xml")

echo "==> $pairs pairs, alternated"
echo "    Vantor:    ${vantor[*]}"
echo "    DrumGizmo: ${drumgizmo[*]}"

# Each command runs as a child of its own; its CPU time and peak resident size come from wait4.
python3 - "$pairs" "$work" "${#vantor[@]}" "${vantor[@]}" "${drumgizmo[@]}" <<'EOF'
import os, statistics, subprocess, sys, time

pairs, work, n = int(sys.argv[1]), sys.argv[2], int(sys.argv[3])
commands = {"Vantor": sys.argv[4:4 + n], "DrumGizmo": sys.argv[4 + n:]}
runs = {name: [] for name in commands}

def measure(name, argv):
    log = open(os.path.join(work, name.lower() + ".log"), "ab")
    start = time.monotonic()
    child = subprocess.Popen(argv, stdout=log, stderr=subprocess.STDOUT)
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.monotonic() - start
    child.returncode = os.waitstatus_to_exitcode(status)
    if child.returncode != 0:
        sys.exit(f"{name} failed with status {child.returncode}; see {log.name}")
    return usage.ru_utime + usage.ru_stime, wall, usage.ru_maxrss / 1024.0

print(f"{'pair':>4}  {'Vantor CPU s':>12} {'wall s':>7} {'peak MiB':>9}   {'DrumGizmo CPU s':>15} {'wall s':>7} {'peak MiB':>9}")
for pair in range(pairs):
    row = []
    for name, argv in commands.items():
        runs[name].append(measure(name, argv))
        row.append(runs[name][-1])
    (vc, vw, vm), (dc, dw, dm) = row
    print(f"{pair + 1:>4}  {vc:>12.3f} {vw:>7.3f} {vm:>9.1f}   {dc:>15.3f} {dw:>7.3f} {dm:>9.1f}")

median = {name: [statistics.median(r[i] for r in runs[name]) for i in range(3)] for name in runs}
(vc, vw, vm), (dc, dw, dm) = median["Vantor"], median["DrumGizmo"]
print(f"{'med':>4}  {vc:>12.3f} {vw:>7.3f} {vm:>9.1f}   {dc:>15.3f} {dw:>7.3f} {dm:>9.1f}")
print(f"Vantor / DrumGizmo: CPU {vc / dc:.2f}, wall {vw / dw:.2f}, peak memory {vm / dm:.2f}")

# Vantor's own account of its last run: kit ready, rendering and writing.
with open(os.path.join(work, "vantor.log")) as log:
    lines = [l.strip() for l in log if l.startswith("kit ready")]
if lines:
    print("Vantor's last run:", lines[-1])

# The kits' loads side by side: Vantor's from the start of its kit's load until every pad is
# loaded and analysed, as it reports it; DrumGizmo's from its "Loading drumkit" line to its
# "done", read through a terminal so that each line comes when it is printed.
import pty, re, select

def drumgizmo_load(argv):
    master, slave = pty.openpty()
    child = subprocess.Popen(argv, stdout=slave, stderr=slave, stdin=subprocess.DEVNULL)
    os.close(slave)
    text, began, ended = b"", None, None
    while True:
        ready, _, _ = select.select([master], [], [], 30)
        if not ready:
            break
        try:
            chunk = os.read(master, 4096)
        except OSError:
            break
        if not chunk:
            break
        text += chunk
        now = time.monotonic()
        if began is None and b"Loading drumkit" in text:
            began = now
        if began is not None and ended is None and re.search(rb"[\r\n]done[\r\n]", text):
            ended = now
    os.close(master)
    child.wait()
    return (ended - began) * 1000.0 if began is not None and ended is not None else None

vantor_loads = [float(m.group(1)) for l in lines if (m := re.search(r"\(([0-9.]+) ms from the start of the kit's load\)", l))]
drumgizmo_loads = [t for t in (drumgizmo_load(commands["DrumGizmo"]) for _ in range(pairs)) if t is not None]
if vantor_loads and drumgizmo_loads:
    print(f"Kit load, ms: Vantor median {statistics.median(vantor_loads):.1f} ({min(vantor_loads):.1f} to {max(vantor_loads):.1f}), "
          f"DrumGizmo median {statistics.median(drumgizmo_loads):.1f} ({min(drumgizmo_loads):.1f} to {max(drumgizmo_loads):.1f})")
EOF
