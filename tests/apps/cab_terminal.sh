# Sourced by the scripts that run kelvo-cab in a terminal: tmux gives it one of 80 x 24, on a server of the script's
# own (no configuration read), whose socket lies in a folder of its own in /tmp (a socket's path is short). The script
# calls cab_stop_all on its way out; the cab's exit status goes to a file in $work.
#   cab_start NAME COMMAND     starts the cab by a shell command; its exit status goes to $work/NAME.status
#   cab_wait_for NAME TEXT     waits until the terminal shows TEXT (at most a minute); 1 when it never does
#   cab_screen NAME            prints what the terminal shows
#   cab_key NAME KEY           types a key
#   cab_status NAME            waits until the cab has ended (at most a minute) and prints its exit status
cab_started=""
cab_sockets=$(mktemp -d /tmp/kelvo-cab-XXXXXX) || exit 1
cab_stop_all() {
    for name in $cab_started; do tmux -S "$cab_sockets/$name" kill-server 2>/dev/null; done
    cab_started=""
    rm -rf "$cab_sockets"
}
cab_start() {
    name=$1 command=$2
    rm -f "$work/$name.status"
    # A UTF-8 locale for the Cyrillic of the screen, whatever the caller's.
    tmux -u -f /dev/null -S "$cab_sockets/$name" new-session -d -x 80 -y 24 \
        "LC_ALL=C.UTF-8 $command; echo \$? >'$work/$name.status.partial'; mv '$work/$name.status.partial' '$work/$name.status'" ||
        return 1
    cab_started="$cab_started $name"
}
cab_screen() { tmux -S "$cab_sockets/$1" capture-pane -p 2>/dev/null; }
cab_key() { tmux -S "$cab_sockets/$1" send-keys "$2"; }
# The cab is a real program on a real clock: these wait for what it shows, polling five times a second.
cab_wait_for() {
    i=0
    while [ $i -lt 300 ]; do
        cab_screen "$1" | grep -qF -- "$2" && return 0
        [ -e "$work/$1.status" ] && return 1
        sleep 0.2
        i=$((i + 1))
    done
    return 1
}
cab_status() {
    i=0
    while [ ! -e "$work/$1.status" ] && [ $i -lt 300 ]; do
        sleep 0.2
        i=$((i + 1))
    done
    cat "$work/$1.status" 2>/dev/null || echo "none: the cab did not end"
}
