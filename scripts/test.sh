#!/usr/bin/env bash
# Installs what is missing, builds, runs every test suite and ends with one
# line "N passed, N failed" over all of them. Exits non-zero when anything failed.
set -uo pipefail
cd "$(dirname "$0")/.."
source scripts/env.sh
build=${BUILD_DIR:-build}
passed=0 failed=0

scripts/install-deps.sh || { echo "0 passed, 1 failed"; exit 1; }
source scripts/env.sh  # a Node that install-deps just fetched
if ! scripts/build.sh; then
  echo "build failed"
  echo "0 passed, 1 failed"
  exit 1
fi

# Native tests (GoogleTest through CTest).
ctest_log=$(mktemp)
(cd "$build" && ctest --output-on-failure -j2 --timeout 300) 2>&1 | tee "$ctest_log"
summary=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+' "$ctest_log" | tail -1)
if [[ -n $summary ]]; then
  total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$summary")
  bad=$(sed -E 's/.*passed, ([0-9]+) tests failed.*/\1/' <<<"$summary")
  passed=$((passed + total - bad)); failed=$((failed + bad))
else
  echo "native tests did not report a summary"; failed=$((failed + 1))
fi
rm -f "$ctest_log"

# Installation and the Debian package, each of its checks counted.
packaging_log=$(mktemp)
tests/packaging/check_install.sh </dev/null 2>&1 | tee "$packaging_log"
status=${PIPESTATUS[0]}
summary=$(grep -E '^[0-9]+ passed, [0-9]+ failed$' "$packaging_log" | tail -1)
if [[ -n $summary ]]; then
  read -r p _ f _ <<<"$summary"
  ((status != 0 && f == 0)) && f=1
  passed=$((passed + p)); failed=$((failed + f))
else
  echo "packaging checks did not report"; failed=$((failed + 1))
fi
rm -f "$packaging_log"

# Fuzz targets (libFuzzer, bounded in time), counted as one suite.
if scripts/fuzz.sh; then
  passed=$((passed + 1))
else
  echo "fuzz targets failed"; failed=$((failed + 1))
fi

# Adds a Vitest JSON report's counts to the totals; a missing report is a failure.
# A suite that failed as a whole (its file did not load, say) counts once.
count_vitest() {
  local report=$1 what=$2 status=$3 p f
  if [[ -s $report ]]; then
    read -r p f < <(node -e 'const r=require(process.argv[1]);console.log(r.numPassedTests, r.numFailedTests || r.numFailedTestSuites || 0)' "$report")
    ((status != 0 && f == 0)) && f=1
    passed=$((passed + p)); failed=$((failed + f))
  else
    echo "$what did not report"; failed=$((failed + 1))
  fi
  rm -f "$report"
}

# Layers: the page's folders import only folders below them, with no cycle and
# React's hooks rules kept (ESLint); the native folders likewise (#include).
if (cd ui && npx eslint --max-warnings 0 .); then
  passed=$((passed + 1))
else
  echo "page layers or hooks rules broken"; failed=$((failed + 1))
fi
if scripts/check-native-layers.sh; then
  passed=$((passed + 1))
else
  echo "native layers broken"; failed=$((failed + 1))
fi

# Page unit tests (Vitest).
report=$(mktemp --suffix=.json)
(cd ui && npx vitest run --reporter=default --reporter=json --outputFile="$report")
count_vitest "$report" "page unit tests" $?

# End-to-end tests of the real app: a virtual display, a private session bus
# and an unlocked scratch keyring on it.
report=$(mktemp --suffix=.json)
(cd ui && timeout 1800 xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- ../tests/tools/unlocked-keyring.sh \
   npx vitest run -c e2e/vitest.config.ts --reporter=default --reporter=json --outputFile="$report")
count_vitest "$report" "end-to-end tests" $?

echo "$passed passed, $failed failed"
((failed == 0))
