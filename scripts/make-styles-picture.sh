#!/usr/bin/env bash
# Draws docs/styles.png: one click through each of the eight styles, the echo trains side by side.
# Every style runs with the same settings (free 250 ms, feedback 55 %, mix 50 %, Mono), so only the voicing
# differs. Needs the renderer: scripts/build.sh build -- dede-render
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-$root/docs/styles.png}"
render="$root/build/tools/render/dede-render"
"$root/scripts/setup.sh" gnuplot-nox
[ -x "$render" ] || { echo "build dede-render first: scripts/build.sh build -- dede-render" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# A 3 ms noise burst, then silence: the click every style repeats.
sox -n -r 48000 -c 2 -b 32 -e floating-point "$work/click.wav" synth 0.003 whitenoise vol 0.7 pad 0.05 0

styles=(Digital Tape Analog Lo-Fi Dub Diffuse Reverse Space)
for style in "${styles[@]}"; do
    "$render" "$work/click.wav" -o "$work/$style.wav" --tail 2.4 \
        --set style="$style" --set route=Mono --set sync=Free --set time=250 --set feedback=55 \
        --set mix=50 --set lowcut=20 --set highcut=20000 --set drive=0 --set mod=0 --set duck=0 > /dev/null
    # The louder channel's peak level in dBFS per 5 ms window, floored at -60 dB.
    sox "$work/$style.wav" -t dat - | awk 'NR > 2 {
            v = ($2 < 0 ? -$2 : $2); w = ($3 < 0 ? -$3 : $3); if (w > v) v = w
            if (v > peak) peak = v
            if (++n == 240) { db = peak > 0.001 ? 20 * log(peak) / log(10) : -60; printf "%.3f %.2f\n", $1, db; n = 0; peak = 0 }
        }' > "$work/$style.dat"
done

{
    echo "set terminal pngcairo size 1600,900 background '#14161c' font 'DejaVu Sans,11'"
    echo "set output '$out'"
    echo "set multiplot layout 2,4 title 'OX Dede: one click through each style (250 ms, feedback 55 %, mix 50 %)' textcolor rgb '#f7ecd2'"
    echo "set border lc rgb '#8a8f99'; set tics textcolor rgb '#c8ccd4'; set grid lc rgb '#2c3038'"
    echo "set xrange [0:2.5]; set yrange [-60:0]; set xlabel 'seconds' textcolor rgb '#c8ccd4'"
    echo "set ylabel 'peak dBFS' textcolor rgb '#c8ccd4'; unset key"
    for style in "${styles[@]}"; do
        echo "set title '$style' textcolor rgb '#19f0d8'"
        echo "plot '$work/$style.dat' using 1:2 with filledcurves y1=-60 fc rgb '#19f0d8' fs transparent solid 0.35 noborder, '' using 1:2 with lines lc rgb '#19f0d8' lw 1.2"
    done
    echo "unset multiplot"
} | gnuplot
echo "wrote $out"
