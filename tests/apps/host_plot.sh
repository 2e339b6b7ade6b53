#!/bin/sh
# The README's picture is what tools/plot_trace.py draws from the demo trip: drives the demo trip, plots its trace
# with the demo line's stations and neutral sections, and compares the picture with the one kept in docs/.
# usage: host_plot.sh KELVO_SIM WORKDIR PICTURE
sim=$1 dir=$2 picture=$3
here=$(dirname "$0")
root=$here/../..
. "$here/hold_workdir.sh"
mkdir -p "$dir" || exit 1
"$sim" --trace "$dir/demo.csv" "$root/trips/demo.trip" >"$dir/run.out" 2>&1 || { cat "$dir/run.out"; exit 1; }
# Debian's matplotlib belongs to its own Python, which another one first on the path may lack.
python=python3
$python -c "import matplotlib" 2>/dev/null || python=/usr/bin/python3
$python "$root/tools/plot_trace.py" "$dir/demo.csv" "$dir/demo-trip.svg" --line "$root/demo/route_line.txt" || exit 1
for text in "Кедровый Лог" "Гремячий" "gradient, ‰" "neutral section" "automatic driving off"; do
    grep -qF "$text" "$dir/demo-trip.svg" || { echo "the picture lacks \"$text\""; exit 1; }
done
# A change of the tool or of the demo trip's driving changes the picture: the README then shows the new one.
cmp -s "$dir/demo-trip.svg" "$picture" || {
    echo "$picture is not what tools/plot_trace.py draws from the demo trip (the tool or the trip has changed):"
    echo "    cp $dir/demo-trip.svg $picture"
    exit 1
}
