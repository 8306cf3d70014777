#!/usr/bin/env bash
# scripts/soak-suite.sh [N]: runs .ci/run N times in a row (3 by default) on a fresh clone
# of this checkout's current commit while a CPU load of half the cores runs beside it
# (stress-ng, or busy shell loops where it is missing). Prints each run's result and time
# and fails when any run fails; a failed run's log and the clone are kept and named.
#
#   FOCUVIA_SOAK_LOAD=K        K busy CPUs instead of half the cores (0: no load)
#   FOCUVIA_SOAK_KEEP=1        keep the clone even when every run passed
#   CMAKE_CXX_COMPILER_LAUNCHER / CMAKE_C_COMPILER_LAUNCHER   compiler launcher for the
#                              clone's build (ccache is used by default when installed)
#
# Uncommitted changes are not in the clone: commit first.
set -euo pipefail
cd "$(dirname "$0")/.."
source_tree=$PWD
runs=${1:-3}
if ! [[ "$runs" =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: scripts/soak-suite.sh [N]   (N runs of .ci/run, N >= 1)" >&2
  exit 2
fi
cores=$(nproc)
load=${FOCUVIA_SOAK_LOAD:-$(( cores / 2 ))}

work=$(mktemp -d "${TMPDIR:-/tmp}/focuvia-soak-XXXXXX")
clone=$work/focuvia
load_pids=()
stop_load() {
  local p
  for p in "${load_pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${load_pids[@]}"; do wait "$p" 2>/dev/null || true; done
  load_pids=()
}
trap stop_load EXIT

git clone --quiet --no-hardlinks "$source_tree" "$clone"
commit=$(git -C "$clone" rev-parse --short HEAD)
if [[ -n "$(git status --porcelain --untracked-files=no)" ]]; then
  echo "note: the checkout has uncommitted changes; the clone runs commit $commit without them"
fi

if command -v ccache >/dev/null 2>&1; then
  export CMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER:-ccache}
  export CMAKE_C_COMPILER_LAUNCHER=${CMAKE_C_COMPILER_LAUNCHER:-ccache}
  # Paths inside the clone hash alike whatever folder the clone is in.
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$clone}
fi

if (( load > 0 )); then
  command -v stress-ng >/dev/null 2>&1 || bash scripts/install-deps.sh --soak || true
  if command -v stress-ng >/dev/null 2>&1; then
    stress-ng --cpu "$load" --timeout 0 --quiet &
    load_pids+=($!)
    what="stress-ng --cpu $load"
  else
    for _ in $(seq "$load"); do
      bash -c 'while :; do :; done' &
      load_pids+=($!)
    done
    what="$load busy shell loops"
  fi
else
  what="no load"
fi

echo "soak: $runs runs of .ci/run on commit $commit in $clone, $cores cores, load: $what"
failed=0
total_start=$(date +%s)
for i in $(seq "$runs"); do
  log=$work/run-$i.log
  start=$(date +%s)
  if (cd "$clone" && bash .ci/run) >"$log" 2>&1; then
    result=passed
  else
    result=FAILED
    failed=$(( failed + 1 ))
  fi
  seconds=$(( $(date +%s) - start ))
  summary=$(grep -E '^[0-9]+% tests passed' "$log" | tail -1 || true)
  printf 'run %d/%d: %s in %dm%02ds  %s\n' "$i" "$runs" "$result" $(( seconds / 60 )) $(( seconds % 60 )) "$summary"
  if [[ "$result" == FAILED ]]; then
    grep -E '^\s+[0-9]+ - .*\((Failed|Timeout|SEGFAULT|Subprocess aborted|Exception)' "$log" || tail -n 30 "$log"
    echo "  log: $log"
  fi
done
stop_load
total=$(( $(date +%s) - total_start ))
printf 'soak: %d of %d runs passed, %dm%02ds in all\n' $(( runs - failed )) "$runs" $(( total / 60 )) $(( total % 60 ))

if (( failed > 0 )); then
  echo "soak: kept $work"
  exit 1
fi
if [[ "${FOCUVIA_SOAK_KEEP:-0}" == "1" ]]; then
  echo "soak: kept $work"
else
  rm -rf "$work"
fi
