#!/usr/bin/env bash
# Runs the same benchmarks from two builds side by side, alternately, and prints for each the
# median real time over the rounds and the ratio new / base.
#
#   bench/compare.sh BASE_BUILD NEW_BUILD [ROUNDS] [BENCHMARK OPTIONS...]
#
# BASE_BUILD and NEW_BUILD are build directories (such as build/test) holding bench/kw_bench and,
# where the window is built, bench/kw_gui_bench (run offscreen). ROUNDS defaults to 3; the options
# go to every run, e.g. --benchmark_filter='BM_Switch|BM_GuiDrop'. Each run's own figure is the
# median of its repetitions where it has them; "paired" is the median of the rounds' ratios.
# On a busy machine take 5 rounds or more. Start-up has its own side-by-side mode:
#   NEW_BUILD/bench/kw_startup_bench 21 --against=BASE_BUILD/bench/kw_startup_probe
set -euo pipefail

if [ $# -lt 2 ]; then
  sed -n '2,12s/^# \{0,1\}//p' "$0" >&2
  exit 2
fi
base=$1 new=$2
shift 2
rounds=3
if [ $# -gt 0 ] && [[ $1 =~ ^[0-9]+$ ]]; then
  rounds=$1
  shift
fi
[ "$rounds" -ge 1 ] || { echo "ROUNDS must be at least 1" >&2; exit 2; }

out=$(mktemp -d /tmp/kw-compare-XXXXXX)
trap 'rm -rf "$out"' EXIT

for program in kw_bench kw_gui_bench; do
  if [ ! -x "$base/bench/$program" ] || [ ! -x "$new/bench/$program" ]; then
    [ "$program" = kw_bench ] && { echo "no bench/$program in $base and $new" >&2; exit 1; }
    continue
  fi
  # One benchmark family at a time, the two builds right after each other, so that a change in
  # the machine's load between them stays small; the order turns every round.
  families=$(QT_QPA_PLATFORM=offscreen "$new/bench/$program" --benchmark_list_tests "$@" | sed 's|/.*||' | uniq)
  for ((round = 0; round < rounds; round++)); do
    order=(base new)
    [ $((round % 2)) -eq 1 ] && order=(new base)
    for family in $families; do
      echo "round $((round + 1))/$rounds: $family" >&2
      for side in "${order[@]}"; do
        dir=$base
        [ "$side" = new ] && dir=$new
        QT_QPA_PLATFORM=offscreen "$dir/bench/$program" --benchmark_format=json "$@" \
          --benchmark_filter="^$family(/|\$)" >"$out/$program.$family.$side.$round.json" 2>/dev/null ||
          echo "$side $program failed on $family" >&2
      done
    done
  done
done

python3 - "$out" <<'PY'
import glob, json, os, statistics, sys
from collections import defaultdict

scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}
# figures[side][name][round] = the run's figure in ms
figures = {"base": defaultdict(dict), "new": defaultdict(dict)}
order = []
for path in sorted(glob.glob(os.path.join(sys.argv[1], "*.json"))):
    side, run = path.rsplit(".", 3)[1:3]  # PROGRAM.FAMILY.SIDE.ROUND.json
    try:
        with open(path) as f:
            runs = json.load(f).get("benchmarks", [])
    except ValueError:  # a run that failed or matched nothing wrote no report
        continue
    medians = {}
    iterations = defaultdict(list)
    for r in runs:
        # Errors, and the fitted complexity rows, which carry no time of a run.
        if r.get("error_occurred") or "real_time" not in r:
            continue
        name = r.get("run_name", r["name"])
        ms = r["real_time"] * scale[r.get("time_unit", "ns")]
        if r.get("run_type") == "aggregate":
            if r.get("aggregate_name") == "median":
                medians[name] = ms
        else:
            iterations[name].append(ms)
    for name, values in iterations.items():
        medians.setdefault(name, statistics.median(values))
    for name, ms in medians.items():
        if name not in order:
            order.append(name)
        figures[side][name][run] = ms

# "paired" is the median of each round's new / base, the two runs seconds apart: a change in the
# machine's load between rounds moves it less than the ratio of the medians.
width = max((len(n) for n in order), default=10)
print(f"{'benchmark':<{width}}  {'base ms':>10}  {'new ms':>10}  {'new/base':>8}  {'paired':>7}")
for name in order:
    b, n = figures["base"].get(name), figures["new"].get(name)
    if not b or not n:
        print(f"{name:<{width}}  {'(only in ' + ('new' if n else 'base') + ')':>32}")
        continue
    mb, mn = statistics.median(b.values()), statistics.median(n.values())
    paired = statistics.median(n[r] / b[r] for r in b if r in n) if b.keys() & n.keys() else float("nan")
    print(f"{name:<{width}}  {mb:>10.4g}  {mn:>10.4g}  {mn / mb:>8.3f}  {paired:>7.3f}")
PY
