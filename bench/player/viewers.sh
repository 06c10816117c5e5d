#!/bin/bash
# viewers.sh [CORPUS] — the player's step figures beside two other viewers', in the same run.
#
# Runs player_step_bench (Right at human pace; a held key), then nsxiv and feh under Xvfb on the
# same 24 MP photos in the same order: each shows the first photo full screen, then gets 10 "next"
# keys 2.5 s apart and 30 at key-repeat rate (33 ms). Prints each viewer's CPU time per step,
# its resident memory with one photo shown and its peak growth while the key is held, and the
# player's figures as ratios of theirs. Installs nsxiv and feh when they are missing (a bench's
# own tools: scripts/setup does not install them). Prints figures; never fails a build.
set -u
here=$(cd "$(dirname "$0")" && pwd)
corpus=${1:-${TW_CORPUS:-/work/corpus}}
bench=${TW_BIN_DIR:-$here/../../build}/bench/player/player_step_bench
[ -x "$bench" ] || bench=$(find "$here/../../build" -name player_step_bench -type f | head -1)
paced=10 pace=2.5 held=30

for tool in nsxiv feh; do
    command -v "$tool" >/dev/null || apt-get install -y -qq "$tool" >/dev/null 2>&1 ||
        echo "viewers.sh: cannot install $tool" >&2
done

# The corpus's photos of 24 MP or more, as the player's bench picks them, repeated to 25.
mapfile -t big < <(for f in "$corpus"/photos/*.jpg; do
    dims=$(file -b "$f" | grep -o '[0-9]\+x[0-9]\+' | tail -1)
    w=${dims%x*} h=${dims#*x}
    [ -n "$dims" ] && [ $((w * h)) -ge 23000000 ] && echo "$f"
done | sort)
if [ ${#big[@]} -eq 0 ]; then echo "viewers.sh: no 24 MP photos under $corpus/photos"; exit 0; fi
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$work"' EXIT
for i in $(seq 0 24); do
    ln -s "${big[$((i % ${#big[@]}))]}" "$work/$(printf %02d $((i + 1)))-$(basename "${big[$((i % ${#big[@]}))]}")"
done

echo "== player"
result=$("$bench" "$corpus" --paced $paced 2>/dev/null | tee /dev/stderr | grep '^RESULT')
field() { echo "$result" | grep -o "$1=[-0-9.]*" | cut -d= -f2; }

display=:$((90 + RANDOM % 9))
Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
export DISPLAY=$display
sleep 1
openbox >/dev/null 2>&1 &
sleep 1

ticks=$(getconf CLK_TCK)
cpu_ms() { awk -v t="$ticks" '{print ($14 + $15) * 1000 / t}' "/proc/$1/stat"; }
status_kb() { awk -v k="$2:" '$1 == k {print $2}' "/proc/$1/status"; }

# viewer NAME NEXT-KEY COMMAND...: prints "NAME cpu_per_step_ms rss_one_mb held_peak_mb".
viewer() {
    local name=$1 key=$2
    shift 2
    "$@" "$work"/*.jpg >/dev/null 2>&1 &
    local pid=$!
    sleep 4
    local wid
    wid=$(xdotool search --pid $pid 2>/dev/null | tail -1)
    [ -n "$wid" ] && xdotool windowactivate --sync "$wid" 2>/dev/null
    local before after
    before=$(cpu_ms $pid)
    for _ in $(seq $paced); do xdotool key "$key"; sleep $pace; done
    after=$(cpu_ms $pid)
    local rss
    rss=$(status_kb $pid VmRSS)
    echo 5 >"/proc/$pid/clear_refs"
    for _ in $(seq $held); do xdotool key "$key"; sleep 0.033; done
    sleep 3
    local peak
    peak=$(status_kb $pid VmHWM)
    kill $pid 2>/dev/null
    wait $pid 2>/dev/null
    awk -v n="$name" -v b="$before" -v a="$after" -v s=$paced -v r="$rss" -v p="$peak" \
        'BEGIN {printf "%s %.0f %.0f %.0f\n", n, (a - b) / s, r / 1024, (p - r) / 1024}'
}

echo "== other viewers: CPU per step (ms), resident with one photo shown (MB), held-key peak growth (MB)"
others=()
command -v nsxiv >/dev/null && others+=("$(viewer nsxiv n nsxiv -f)")
command -v feh >/dev/null && others+=("$(viewer feh Right feh -F)")
printf '%s\n' "${others[@]}"

echo "== player as a ratio of each (goal: CPU per step and memory <= 1.2 x nsxiv; first frame <= 1.3 x djpeg)"
echo "player: CPU per step $(field cpu_per_step_ms) ms, one photo $(field rss_one_mb) MB," \
    "held-key peak +$(field held_peak_mb) MB, key -> first frame $(field first_frame_ms) ms" \
    "against djpeg $(field djpeg_ms) ms"
for line in "${others[@]}"; do
    read -r name cpu rss peak <<<"$line"
    awk -v n="$name" -v c="$cpu" -v r="$rss" -v pc="$(field cpu_per_step_ms)" \
        -v pr="$(field rss_one_mb)" 'BEGIN {
            printf "  vs %-6s CPU per step %.2fx, memory with one photo %.2fx\n", n,
                   (c > 0 ? pc / c : -1), (r > 0 ? pr / r : -1) }'
done
awk -v f="$(field first_frame_ms)" -v d="$(field djpeg_ms)" \
    'BEGIN { printf "  key -> first frame / djpeg at the same scale: %.2fx\n", (d > 0 ? f / d : -1) }'
