#!/usr/bin/env bash
# Builds two synthetic vaults (10,000 notes; 100,000 files) in a temporary
# folder and prints the listing benchmarks for both, stat_files beside
# read_file, starting to watch beside list_tree, the local history's
# costs beside plain saves, guarded saves beside plain ones, and the vault
# index beside the scan, and a rename linked from 1,000 notes beside a
# grep | sed script. Usage: bench/run.sh [BUILD_DIR]
set -euo pipefail
build=${1:-build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bench/gen_vault" "$work/notes-10k" --notes 10000
"$build/bench/gen_vault" "$work/files-100k" --notes 100000 --seed 7
"$build/bench/list_bench" "$work/notes-10k" 15 "$build/quorvane-cli"
"$build/bench/list_bench" "$work/files-100k" 7 "$build/quorvane-cli"
"$build/bench/stamp_bench" "$work/notes-10k" 201
"$build/bench/watch_bench" "$work/files-100k" 7
"$build/bench/history_bench" 3
"$build/bench/save_bench" 5
# These append links to some notes of the vault they are given.
"$build/bench/index_bench" "$work/notes-10k" 9
"$build/bench/index_bench" "$work/files-100k" 5
"$build/bench/finding_bench" "$work/notes-10k" 9
"$build/bench/move_bench" "$work/notes-10k" "$build/quorvane-cli" 1000 5
"$build/bench/finding_bench" "$work/files-100k" 5
