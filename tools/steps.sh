# Sourced by the demo and the test command: each says what it is doing, one
# step at a time, and a long build shows what it has reached rather than
# nothing. A build's whole output goes to a log below build/logs; a line per
# tree begun and per program linked stays on the screen, and a failing
# build's log ends there too.
steps_start=$SECONDS
mkdir -p build/logs

# step TEXT: the next step, with the time taken so far.
step() {
    local seconds=$((SECONDS - steps_start))
    printf '== %s  [%d:%02d]\n' "$1" $((seconds / 60)) $((seconds % 60))
}

# summarised LOG COMMAND...: runs a build, its output in build/logs/LOG.
summarised() {
    local log=build/logs/$1
    shift
    local status=0
    "$@" > "$log" 2>&1 &
    local build=$!
    # tail ends with the build; only the lines worth a glance pass.
    tail -n +1 -f --pid=$build "$log" | grep --line-buffered -E "Performing configure step|Performing build step|Linking [A-Z]+ executable|: error:|FAILED:" |
        sed -u -E -e "s/.*Performing configure step for '([^']*)'.*/   configuring the \\1 tree/" \
                  -e "s/.*Performing build step for '([^']*)'.*/   building the \\1 tree/" \
                  -e 's/^\[[0-9]+\/[0-9]+\] Linking [A-Z]+ executable (.*)/   linked \1/' || true
    wait $build || status=$?
    if [ $status -ne 0 ]; then
        echo "   failed (exit $status); the end of $log:"
        tail -n 40 "$log" | sed 's/^/   | /'
    fi
    return $status
}
