#!/bin/sh
# Stands in for the video player, the browser and the mail program: writes
# down what it was asked to open and where it was started.
for argument in "$@"; do
    printf '%s\n' "$argument" >>"$RECORD_FILE"
done
printf 'cwd=%s\n' "$(pwd)" >>"$RECORD_FILE"
