#!/usr/bin/env bash
# Writes an example Radio Times listings file to standard output: one
# programme every three hours from the next full hour over four days, in the
# local time zone, so that the last day falls outside the import window.
set -euo pipefail
titles=("Morning News" "The Garden Hour" "Film: The Long Road" "Quiz Night" "Wild Coasts"
        "Kitchen Heroes" "Match of the Week" "Late Story")
genres=("News and Current Affairs" "Environment" "Film" "Game show" "Documentary"
        "Cookery" "Sport" "Entertainment")
start=$(( ($(date +%s) / 3600 + 1) * 3600 ))
for i in $(seq 0 31); do
    t=$(( start + i * 10800 ))
    n=$(( i % 8 ))
    episode=""
    subtitle=""
    cert=0
    case $n in
        1) episode="$(( i / 8 + 1 ))/4" ;;
        2) subtitle="A journey across the moors"; cert=12 ;;
        3) subtitle="Semi-final" ;;
    esac
    desc="Programme $i of the example week: ${titles[$n]}."
    stop=$(date -d "@$(( t + 5400 ))" +%H:%M)
    printf '%s~%s~%s~2026~~~false~%s~false~true~true~false~false~false~0~%s~%s~%s~false~%s~%s~%s~90\n' \
        "${titles[$n]}" "$subtitle" "$episode" "$([ $n = 2 ] && echo true || echo false)" \
        "$cert" "${genres[$n]}" "$desc" "$(date -d "@$t" +%d/%m/%Y)" "$(date -d "@$t" +%H:%M)" "$stop"
done
