#!/usr/bin/env bash
# Builds the libFuzzer harnesses with the set-up's clang (AddressSanitizer and UBSan) into
# fuzz-build/ and runs them.
#
#   fuzz/run-fuzzers.sh --short           every kept corpus and regression input
#                                         once, then each harness a fixed number
#                                         of inputs from a fixed seed: the same
#                                         commit runs the same inputs everywhere
#                                         (./test runs this)
#   fuzz/run-fuzzers.sh --long SECONDS    looks for new inputs: each harness
#                                         SECONDS long from a random seed, one
#                                         after the other, at low priority; new
#                                         inputs are kept in fuzz-build/corpus/<name>/
#   fuzz/run-fuzzers.sh --build           only build
#   ... --only NAME                       one harness: settings, sources,
#                                         start_picture, sound, png_recipe or
#                                         history
#                                         wallpaper-config
#
# A crash, a failed property, a hang (over 10 s for one input) or more than
# 2 GiB of memory fails the run (exit status 1); the input is kept in
# fuzz-build/artifacts/<name>/ and the log in fuzz-build/logs/.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/.." && pwd)"
build="${CHROMULET_FUZZ_BUILD:-$root/fuzz-build}"

TIMEOUT_SECONDS=10
RSS_LIMIT_MB=2048
HARNESSES=(settings sources start_picture sound png_recipe history wallpaper-config)
# The settings reader reads through a 4 KiB buffer: inputs may cross it.
declare -A MAX_LEN=([settings]=8192 [sources]=4096 [start_picture]=65536 [sound]=65536 [png_recipe]=16384
  [history]=4096 [wallpaper-config]=4096)
# --short: inputs per harness (about ten seconds each here; opening a sound
# device is slow) and the seed they are made from.
declare -A SHORT_RUNS=([settings]=30000 [sources]=30000 [start_picture]=8000 [sound]=1000 [png_recipe]=30000
  [history]=30000 [wallpaper-config]=30000)
readonly SHORT_SEED=1

usage() {
  sed -n '2,21p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'
  exit 2
}

mode=""
seconds=0
only=""
while [ $# -gt 0 ]; do
  case "$1" in
    --short) mode=short ;;
    --build) mode=build ;;
    --long)
      mode=long
      seconds="${2:-}"
      [[ "$seconds" =~ ^[1-9][0-9]*$ ]] || { echo "--long needs a number of seconds" >&2; exit 2; }
      shift ;;
    --only)
      only="${2:-}"
      [[ " ${HARNESSES[*]} " == *" $only "* ]] || { echo "--only takes one of: ${HARNESSES[*]}" >&2; exit 2; }
      shift ;;
    -h|--help) usage ;;
    *) echo "unknown option: $1" >&2; usage ;;
  esac
  shift
done
[ -n "$mode" ] || usage
[ -n "$only" ] && HARNESSES=("$only")

# The set-up's pinned clang, whose libFuzzer comes with its runtime package.
source "$root/scripts/setup.sh"
missing="apt-get install $CHROMULET_CLANG libclang-rt-$CHROMULET_LLVM-dev"
if ! command -v "$CHROMULET_CLANGXX" >/dev/null 2>&1 || ! command -v "$CHROMULET_CLANG" >/dev/null 2>&1; then
  echo "$CHROMULET_CLANGXX is not installed: the fuzz harnesses cannot be built ($missing)" >&2
  exit 1
fi
probe="$(mktemp -d)"
trap 'rm -rf "$probe"' EXIT
printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char *, unsigned long) { return 0; }\n' \
  >"$probe/probe.cpp"
if ! "$CHROMULET_CLANGXX" -fsanitize=fuzzer,address,undefined "$probe/probe.cpp" -o "$probe/probe" 2>"$probe/log"; then
  cat "$probe/log" >&2
  echo "$CHROMULET_CLANGXX cannot link libFuzzer here: the fuzz harnesses cannot be built ($missing)" >&2
  exit 1
fi

jobs="$(nproc 2>/dev/null || echo 2)"
[ "$jobs" -gt 2 ] && jobs=2
echo "== Building the fuzz harnesses with $CHROMULET_CLANGXX ($build)"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER="$CHROMULET_CLANG" -DCMAKE_CXX_COMPILER="$CHROMULET_CLANGXX" \
  -DCMAKE_C_FLAGS_DEBUG="-g -O1" -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
  -DCHROMULET_FUZZ=ON -DCHROMULET_SANITIZE=ON -DCHROMULET_BENCH=OFF >/dev/null
targets=()
for name in "${HARNESSES[@]}"; do targets+=("fuzz_$name"); done
cmake --build "$build" --target "${targets[@]}" -j "$jobs"
[ "$mode" = build ] && exit 0

export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
mkdir -p "$build/logs" "$build/run"
failed=()
run_prefix=()
[ "$mode" = long ] && run_prefix=(nice -n 10)
# Scratch and staged file names hold the process id, and the code that makes
# them runs longer for a longer number: in a process-id namespace of its own
# each harness runs as process 2, the same on every run, with a /proc of that
# namespace (LeakSanitizer reads its own threads there).
if [ "$mode" = short ]; then
  if unshare --pid --fork --kill-child --mount-proc true 2>/dev/null; then
    run_prefix=(unshare --pid --fork --kill-child --mount-proc sh -c '"$@"; exit $?' harness)
  else
    echo "   (no process-id namespace here, it needs root: the counts may differ from run to run)"
  fi
fi

# Runs one harness binary with the common limits; output goes to a log.
run_harness() {
  local name="$1" log="$2"
  shift 2
  mkdir -p "$build/artifacts/$name"
  local dictionary=()
  [ -f "$here/dictionaries/$name.dict" ] && dictionary=(-dict="$here/dictionaries/$name.dict")
  (cd "$build/run" && "${run_prefix[@]}" "$build/bin/fuzz_$name" \
    -max_len="${MAX_LEN[$name]}" -rss_limit_mb="$RSS_LIMIT_MB" -timeout="$TIMEOUT_SECONDS" \
    -artifact_prefix="$build/artifacts/$name/" -print_final_stats=1 "${dictionary[@]}" "$@") >"$log" 2>&1
}

# The kept inputs of a folder, in one order wherever the checkout lies.
kept_inputs() {
  [ -d "$1" ] || return 0
  find "$1" -maxdepth 1 -type f | LC_ALL=C sort
}

# A run's last status line without what depends on the machine (speed, memory):
# the inputs run, the coverage and the corpus it reached.
final_counts() {
  grep -E '^#[0-9]+[[:space:]]+DONE' "$1" | tail -n 1 | sed -E 's/[[:space:]]+(exec\/s|rss):.*//; s/[[:space:]]+/ /g' || true
}

report() {
  local name="$1" log="$2" status="$3"
  if [ "$status" -eq 0 ]; then
    local counts
    counts="$(final_counts "$log")"
    echo "   $name: ok${counts:+ ($counts)}"
  else
    echo "   $name: FAILED (exit status $status), log $log:"
    grep -E 'ERROR|SUMMARY|property failed|runtime error|Test unit written' "$log" | head -n 20 | sed 's/^/     /'
    failed+=("$name")
  fi
}

for name in "${HARNESSES[@]}"; do
  corpus="$here/corpus/$name"
  regressions="$here/regressions/$name"
  case "$mode" in
    short)
      mapfile -t seeds < <(kept_inputs "$corpus")
      mapfile -t replay < <(kept_inputs "$corpus"; kept_inputs "$regressions")
      if [ ${#replay[@]} -gt 0 ]; then
        status=0
        run_harness "$name" "$build/logs/$name-replay.log" "${replay[@]}" || status=$?
        report "$name: ${#replay[@]} kept inputs" "$build/logs/$name-replay.log" "$status"
      fi
      # The seeds go by a list, in the order above (a folder's order is the
      # file system's), under names relative to the run folder, so that no
      # comma of the checkout's path splits it. No comparison operands as
      # hints: they hold addresses, which differ from run to run.
      work="$(mktemp -d "$build/run/$name-XXXXXX")"
      seed_list=()
      if [ ${#seeds[@]} -gt 0 ]; then
        mkdir "$work.seeds"
        names=()
        for i in "${!seeds[@]}"; do
          cp "${seeds[$i]}" "$work.seeds/$i"
          names+=("$(basename "$work").seeds/$i")
        done
        (IFS=,; printf '%s' "${names[*]}") >"$work.list"
        seed_list=(-seed_inputs="@$work.list")
      fi
      status=0
      run_harness "$name" "$build/logs/$name-short.log" -seed="$SHORT_SEED" -runs="${SHORT_RUNS[$name]}" \
        -use_cmp=0 -reload=0 "${seed_list[@]}" "$work" || status=$?
      report "$name: seed $SHORT_SEED" "$build/logs/$name-short.log" "$status"
      rm -rf "$work" "$work.seeds" "$work.list"
      ;;
    long)
      kept="$build/corpus/$name"
      mkdir -p "$kept"
      [ -d "$corpus" ] && cp -rn "$corpus/." "$kept/"
      echo "   $name: $seconds s, corpus $kept, log $build/logs/$name-long.log"
      status=0
      run_harness "$name" "$build/logs/$name-long.log" -max_total_time="$seconds" "$kept" || status=$?
      report "$name" "$build/logs/$name-long.log" "$status"
      ;;
  esac
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "Fuzzing found problems in: ${failed[*]}" >&2
  exit 1
fi
