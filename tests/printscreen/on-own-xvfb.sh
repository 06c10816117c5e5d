#!/usr/bin/env bash
# Runs a command on an X server of its own. The server takes a free display number itself
# (-displayfd), so tests running side by side never share one.
set -u
number_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$number_file" >/dev/null 2>&1 &
server=$!
# A generous deadline: a loaded machine can take seconds to start a server.
for _ in $(seq 1200); do
    [[ -s $number_file ]] && break
    sleep 0.05
done
display=$(head -n 1 "$number_file")
rm -f "$number_file"
if [[ -z $display ]]; then
    kill "$server" 2>/dev/null
    echo "Xvfb did not start"
    exit 1
fi
DISPLAY=":$display" QT_QPA_PLATFORM=xcb "$@"
status=$?
kill "$server" 2>/dev/null
wait "$server" 2>/dev/null
exit $status
