#!/usr/bin/env bash
# Builds the fuzz targets of fuzz/ with clang (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) in their own build folder and runs them for a
# bounded time.
#
#   bash scripts/fuzz.sh [TARGET] [seconds]   one target; reply_fuzzer and 60 s
#                                            unless given (a number alone is
#                                            the time of the reply fuzzer)
#   bash scripts/fuzz.sh --all [seconds]      every *_fuzzer target that fuzz/
#                                            defines, each for the time given
#                                            (default 25 s); ctest runs this
#
# A target NAME_fuzzer is seeded with fuzz/corpus/NAME_fuzzer/ when that
# folder exists (the reply fuzzer also with the reply fixtures, one line
# each) and uses fuzz/NAME.dict when that file exists. TESSARY_FUZZ_BUILD
# names the build folder (default build-fuzz in the repository). New inputs a
# fuzzer finds stay in the build folder's corpus/TARGET/ (copy the few that
# reach new code into the seed folder by hand), and a crashing input is
# written to the build folder as TARGET-crash-*. With --all every target
# runs even when one fails; the status tells whether any did.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TESSARY_FUZZ_BUILD:-$root/build-fuzz}"

all=false
target=reply_fuzzer
seconds=60
if [[ "${1:-}" == "--all" ]]; then
    all=true
    seconds="${2:-25}"
elif [[ "${1:-}" =~ ^[0-9]+$ ]]; then
    seconds="$1"
elif [[ -n "${1:-}" ]]; then
    target="$1"
    seconds="${2:-60}"
fi

launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
CC=clang-14 CXX=clang++-14 cmake -S "$root/fuzz" -B "$build" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null

# The build writes the names of the targets it defines, whichever they are.
if $all; then
    mapfile -t targets < <(grep -E '^[A-Za-z0-9_]+_fuzzer$' "$build/fuzzers.txt")
else
    targets=("$target")
fi
if [[ ${#targets[@]} -eq 0 ]]; then
    echo "fuzz.sh: fuzz/ defines no *_fuzzer target" >&2
    exit 1
fi
cmake --build "$build" --target "${targets[@]}" -j2

# Each fixture becomes one line, as the engine would send it.
mkdir -p "$build/seeds/reply_fuzzer"
for fixture in "$root"/tests/fixtures/*-reply.json; do
    tr -d '\n' < "$fixture" > "$build/seeds/reply_fuzzer/$(basename "$fixture")"
done

failed=()
cd "$build"
for name in "${targets[@]}"; do
    corpora=("corpus/$name")
    mkdir -p "corpus/$name"
    [[ -d "$root/fuzz/corpus/$name" ]] && corpora+=("$root/fuzz/corpus/$name")
    [[ -d "seeds/$name" ]] && corpora+=("seeds/$name")
    options=(-max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048
             -artifact_prefix="$build/$name-")
    dictionary="$root/fuzz/${name%_fuzzer}.dict"
    [[ -f "$dictionary" ]] && options+=(-dict="$dictionary")
    echo "== $name for ${seconds} s"
    if ! "./$name" "${options[@]}" "${corpora[@]}"; then
        failed+=("$name")
        $all || exit 1
    fi
done
if [[ ${#failed[@]} -gt 0 ]]; then
    echo "fuzz.sh: failed: ${failed[*]}" >&2
    exit 1
fi
