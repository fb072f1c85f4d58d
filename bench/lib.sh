# Helpers the benchmark scripts share; sourced, not run.

# A fresh database of the example schema at $1 with the service 'Bench' (1:2:3).
fresh_db() {
    rm -f "$1"
    sqlite3 "$1" < examples/schema.sql
    sqlite3 "$1" "insert into services values ('1:2:3', 'Bench', 'P')"
}

now() { date +%s.%N; }

# Best of three wall-clock times of a command, in seconds; $setup runs before each.
best_of_three() {
    local setup=$1
    shift
    local best=""
    for _ in 1 2 3; do
        $setup
        local t0 t1
        t0=$(now)
        "$@" >/dev/null
        t1=$(now)
        best=$(echo "$t0 $t1 ${best:-999999}" | awk '{d = $2 - $1; print (d < $3 ? d : $3)}')
    done
    echo "$best"
}

# Peak resident memory of a command, in KB.
peak_kb() { /usr/bin/time -f "%M" "$@" 2>&1 >/dev/null | tail -n 1; }

machine_line() {
    printf 'machine: %s, %s cores; %s\n' "$(uname -m)" "$(nproc)" \
        "$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
}
