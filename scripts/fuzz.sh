#!/usr/bin/env bash
# Builds the reply decoder's fuzz target with clang (libFuzzer, AddressSanitizer
# and UndefinedBehaviorSanitizer) in its own build folder and runs it for a
# bounded time, seeded with the reply fixtures.
#
#   bash scripts/fuzz.sh [seconds]        default 60
#
# TESSARY_FUZZ_BUILD names the build folder (default build-fuzz in the
# repository). New inputs the fuzzer finds stay in its corpus/ folder, and a
# crashing input is written there as crash-*.
set -euo pipefail

seconds="${1:-60}"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TESSARY_FUZZ_BUILD:-$root/build-fuzz}"

CC=clang-14 CXX=clang++-14 cmake -S "$root/fuzz" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" --target reply_fuzzer -j2

mkdir -p "$build/corpus" "$build/seeds"
# Each fixture becomes one line, as the engine would send it.
for fixture in "$root"/tests/fixtures/*-reply.json; do
    tr -d '\n' < "$fixture" > "$build/seeds/$(basename "$fixture")"
done

cd "$build"
./reply_fuzzer -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
    -dict="$root/fuzz/reply.dict" -artifact_prefix="$build/" corpus seeds
