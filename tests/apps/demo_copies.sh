# Sourced by the scripts that run systems in fresh copies of the demo installation.
# demo_copies DEMO FOLDER NAME=FILE...: copies the installation DEMO to FOLDER/NAME for each NAME and puts FILE among
# that copy's data (its settings or switches); fails at the first copy that does not succeed. Runs in a subshell of
# its own, so that it leaves the script's variables alone.
demo_copies() (
    from=$1 into=$2
    shift 2
    for copy; do
        name=${copy%%=*} file=${copy#*=}
        cp -R "$from" "$into/$name" && cp "$file" "$into/$name/onboard/kelvo/data/" || exit 1
    done
)
