#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for FUZZ_SECONDS (default 60).
# New inputs go to build/fuzz/work/<target>; crashes to build/fuzz/findings/<target>.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-60}
cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++ -DROXU_FUZZ=ON -DROXU_UI=none \
    -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build build/fuzz --target $(cd tests/fuzz/corpus && for t in *; do printf '%s_fuzz ' "$t"; done)
status=0
for seeds in tests/fuzz/corpus/*; do
    t=$(basename "$seeds")
    mkdir -p "build/fuzz/work/$t" "build/fuzz/findings/$t"
    echo "== $t for ${seconds}s"
    build/fuzz/tests/fuzz/${t}_fuzz -max_total_time="$seconds" -print_final_stats=1 \
        -artifact_prefix="build/fuzz/findings/$t/" "build/fuzz/work/$t" "$seeds" \
        2>&1 | grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb|==[0-9]+==|SUMMARY|#[0-9]+ +DONE)' || status=1
done
exit $status
