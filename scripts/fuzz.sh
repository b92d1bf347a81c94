#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs them all at once, each for FUZZ_SECONDS
# (default 60).
# New inputs go to build/fuzz/work/<target>; crashes to build/fuzz/findings/<target>.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-60}
cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++ -DROXU_FUZZ=ON -DROXU_UI=none -DROXU_WARNINGS_AS_ERRORS=ON \
    -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build build/fuzz --target $(cd tests/fuzz/corpus && for t in *; do printf '%s_fuzz ' "$t"; done)
# The targets run side by side, each on its own core; a crash fails the run.
pids=()
targets=()
for seeds in tests/fuzz/corpus/*; do
    t=$(basename "$seeds")
    mkdir -p "build/fuzz/work/$t" "build/fuzz/findings/$t"
    # A target whose input is a language has its words beside its seeds.
    dict=()
    if [ -f "tests/fuzz/$t.dict" ]; then dict=(-dict="tests/fuzz/$t.dict"); fi
    build/fuzz/tests/fuzz/${t}_fuzz -max_total_time="$seconds" -print_final_stats=1 \
        "${dict[@]}" -artifact_prefix="build/fuzz/findings/$t/" "build/fuzz/work/$t" "$seeds" \
        >"build/fuzz/$t.log" 2>&1 &
    pids+=($!)
    targets+=("$t")
done
echo "fuzzing ${targets[*]} for ${seconds}s each, side by side"
status=0
for i in "${!pids[@]}"; do
    t=${targets[$i]}
    wait "${pids[$i]}" || { status=1; echo "== $t: FOUND SOMETHING, see build/fuzz/findings/$t"; }
    echo "== $t"
    grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb|SUMMARY)' "build/fuzz/$t.log" || true
done
exit $status
