# Sourced by the scripts that work in a fixed folder of the build tree, $dir, before they touch it: holds the folder
# until the script and every process it started have ended (they inherit the lock). Another run of the same test on
# this tree, from a second ctest, waits here instead of writing into the same files.
mkdir -p "$(dirname "$dir")" && exec 9>"$dir.lock" && flock 9 || exit 1
