#!/usr/bin/env bash
# Builds the worker thread layer, the tomogram stages and programs with ThreadSanitizer and runs
# their tests: any race or lock-order report makes the run fail. SUITE_STRICT=ON in the
# environment builds with the strict warnings as errors.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
cmake --preset tsan -DSUITE_STRICT="${SUITE_STRICT:-OFF}" >/dev/null
cmake --build --preset tsan -j"$jobs" --target reconstruction_threads_test threads_stress_test \
  reconstruction_kernels_test reconstruction_stages_test reconstruction_schedule_test \
  reconstruction_tomocast_test
# A report ends the process with status 66, so the test that ran it fails; the deliverables
# started by the end-to-end tests and the peer check inherit these options. An allocation the
# runtime cannot give returns null, so that the programs end with their own memory message.
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 allocator_may_return_null=1 ${TSAN_OPTIONS:-}"
ctest --preset tsan -j"$jobs"
