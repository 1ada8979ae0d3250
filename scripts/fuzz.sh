#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, AddressSanitizer, UBSan) into
# ./build-fuzz (or $FUZZ_BUILD_DIR) and runs every target that has a seed
# folder fuzz/corpus/<name>/, sharing $FUZZ_SECONDS (default 90) between them.
# Fails when any target crashes, leaks or breaks an invariant; the input that
# did it is kept in build-fuzz/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${FUZZ_BUILD_DIR:-build-fuzz}
seconds=${FUZZ_SECONDS:-90}
# libstdc++ 12's <expected> needs clang 16 or newer; Debian 12 ships it as clang-16.
cc=${FUZZ_CC:-clang-16}
cxx=${FUZZ_CXX:-clang++-16}
if ! command -v "$cxx" >/dev/null; then
  echo "fuzz: $cxx not found (Debian: apt-get install clang-16 libclang-rt-16-dev)" >&2
  exit 1
fi

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER="$cc" \
      -DCMAKE_CXX_COMPILER="$cxx" -DQUORVANE_FUZZ=ON -DQUORVANE_DESKTOP=OFF -DQUORVANE_TESTS=OFF \
      -DQUORVANE_BENCH=OFF >/dev/null
cmake --build "$build"

targets=()
for seeds in fuzz/corpus/*/; do targets+=("$(basename "$seeds")"); done
((${#targets[@]})) || { echo "fuzz: no seed folders in fuzz/corpus" >&2; exit 1; }
each=$((seconds / ${#targets[@]}))
((each > 0)) || each=1

# Readable stack traces when a symbolizer is at hand (Debian's llvm packages).
for symbolizer in llvm-symbolizer-16 llvm-symbolizer; do
  if command -v "$symbolizer" >/dev/null; then
    export ASAN_SYMBOLIZER_PATH=${ASAN_SYMBOLIZER_PATH:-$(command -v "$symbolizer")}
    break
  fi
done

# Scratch vaults and temporary files stay inside the build folder.
export TMPDIR=$PWD/$build/tmp
rm -rf "$TMPDIR"
mkdir -p "$TMPDIR" "$build/artifacts"
failed=()
for name in "${targets[@]}"; do
  binary=$build/fuzz/${name}_fuzz
  [[ -x $binary ]] || { echo "fuzz: no target built for fuzz/corpus/$name" >&2; failed+=("$name"); continue; }
  # New finds go to the build folder; the committed seeds stay as they are.
  found=$build/corpus/$name
  mkdir -p "$found"
  options=(-max_total_time="$each" -timeout=10 -rss_limit_mb=2048 -max_len=4096 -print_final_stats=1
           -artifact_prefix="$build/artifacts/$name-")
  [[ -f fuzz/dict/$name.dict ]] && options+=(-dict="fuzz/dict/$name.dict")
  echo "fuzz: $name for ${each}s"
  if ! "$binary" "${options[@]}" "$found" "fuzz/corpus/$name" </dev/null 2>"$build/$name.log"; then
    tail -n 60 "$build/$name.log" >&2
    failed+=("$name")
  else
    grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb|Done )' "$build/$name.log" || true
  fi
done
rm -rf "$TMPDIR"

if ((${#failed[@]})); then
  echo "fuzz: failed: ${failed[*]}" >&2
  exit 1
fi
echo "fuzz: ${#targets[@]} targets passed"
