#!/usr/bin/env bash
# bench/run.sh [REPETITIONS [host]]: builds the native release tree, runs the benchmark suite with
# its baselines (pinned to one core where the machine allows it), then the reference host
# at scale, and prints the table of ratios: medians, and the range of the per-repetition
# ratios. Each pair is measured in the same run of the same program. With "host", only the
# reference host's part runs. ROK_BENCH_GIB=1 adds a 1 GiB scene (written to the temporary
# folder and deleted after).
set -euo pipefail
cd "$(dirname "$0")/.."
repetitions=${1:-10}
only=${2:-}
cmake --preset default >/dev/null
cmake --build build/default --target framework_bench framework_bench_unrecorded rokhost tul_lamp1 scene_inplace >/dev/null
# Pinned to the fastest core this process may use (on a virtual machine they can differ by
# twice), found by a short run of one benchmark on each; ROK_BENCH_CORE chooses one instead.
pin=()
if command -v taskset >/dev/null && taskset -c 0 true 2>/dev/null; then
  core=${ROK_BENCH_CORE:-}
  if [ -z "$core" ]; then
    best=
    for candidate in $(python3 -c 'import os; print(*sorted(os.sched_getaffinity(0)))'); do
      time=$(taskset -c "$candidate" build/default/bin/framework_bench --benchmark_filter='^BM_Spawn_Baseline$' \
        --benchmark_min_time=0.05 --benchmark_format=json 2>/dev/null |
        python3 -c 'import json, sys; print(json.load(sys.stdin)["benchmarks"][0]["real_time"])')
      if [ -z "$best" ] || python3 -c "import sys; sys.exit(0 if $time < $best else 1)"; then best=$time core=$candidate; fi
    done
  fi
  pin=(taskset -c "$core")
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ "$only" = host ]; then echo '{"benchmarks": []}' >"$work/suite.json"; else
"${pin[@]}" build/default/bin/framework_bench --benchmark_repetitions="$repetitions" \
  --benchmark_enable_random_interleaving=true \
  --benchmark_out="$work/suite.json" --benchmark_out_format=json >/dev/null
# The spawn through the shipped stand-in and through one built without recording: two
# programs, so their runs take turns.
for ((i = 0; i < repetitions; ++i)); do
  for build in framework_bench framework_bench_unrecorded; do
    "${pin[@]}" build/default/bin/$build --benchmark_filter='^BM_Spawn$' \
      --benchmark_out="$work/$build.$i.json" --benchmark_out_format=json >/dev/null
  done
done
fi
echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), pinned: ${pin[*]:-no}"
python3 - "$work" "${pin[@]}" <<'EOF'
import json, os, statistics, subprocess, sys, time

work, pin = sys.argv[1], sys.argv[2:]
runs = json.load(open(os.path.join(work, "suite.json")))["benchmarks"]
times = {}
for run in runs:
    if run.get("run_type") != "iteration":
        continue
    times.setdefault(run["run_name"], []).append(run["real_time"])
units = {run["run_name"]: run["time_unit"] for run in runs}

def median(values):
    return statistics.median(values)

kinds = {1: "string", 2: "int", 3: "float", 4: "colour", 5: "float2", 6: "float3", 7: "float4", 8: "float5",
         9: "int2", 10: "int3", 11: "int4", 12: "int5", 13: "no text", 14: "custom text"}
def label(name):
    base, _, arg = name.partition("/")
    if base == "BM_ValueText":
        return f"`GetValueText`, {kinds.get(int(arg), arg)}"
    return {"BM_AddParamGrowth": f"`AddParam` growth, records: {arg}",
            "BM_Backup": "`Backup`",
            "BM_GetParamByName": f"`GetParam` by name, records: {arg}",
            "BM_PrintParams": "`PrintParams`, 7 records",
            "BM_Save": "`Save`, 7 parameters",
            "BM_SaveRecords": f"`Save`, records: {arg}",
            "BM_SortParams": f"`SortParams`, records: {arg}",
            "BM_Spawn": "`CreateCustomDynamic` through the stand-in, recording off"}.get(base, name)

def order(name):
    base, _, arg = name.partition("/")
    return (base, int(arg) if arg.isdigit() else 0)

if times:
    print("\n| benchmark | library | baseline | ratio (median) | ratio min-max |")
    print("|---|---|---|---|---|")
for name, library in sorted(times.items(), key=lambda item: order(item[0])):
    if "_Baseline" in name or "_InPlace" in name or "_Limit" in name:
        continue
    base = name.replace("/", "_Baseline/", 1) if "/" in name else name + "_Baseline"
    unit = units[name]
    if base not in times:
        print(f"| {label(name)} | {median(library):.1f} {unit} | - | - | - |")
        continue
    baseline = times[base]
    ratios = [a / b for a, b in zip(library, baseline)]
    print(f"| {label(name)} | {median(library):.1f} {unit} | {median(baseline):.1f} {unit} | "
          f"{median(library) / median(baseline):.2f} | {min(ratios):.2f}-{max(ratios):.2f} |")
    # A value text against its limit: the plain digit loop, or to_chars of each float.
    limit = name.replace("/", "_Limit/", 1)
    if "/" in name and limit in times:
        other = times[limit]
        ratios = [a / b for a, b in zip(library, other)]
        what = "to_chars" if kinds.get(int(name.partition("/")[2]), "").startswith("float") else "digit loop"
        print(f"| {label(name)} against its limit ({what}) | {median(library):.1f} {unit} | {median(other):.1f} {unit} | "
              f"{median(library) / median(other):.2f} | {min(ratios):.2f}-{max(ratios):.2f} |")
    inplace = name + "_InPlace"
    if inplace in times:
        other = times[inplace]
        ratios = [a / b for a, b in zip(library, other)]
        print(f"| {label(name)} against a plain write in place | {median(library):.1f} {unit} | {median(other):.1f} {unit} | "
              f"{median(library) / median(other):.2f} | {min(ratios):.2f}-{max(ratios):.2f} |")

# The spawn against the stand-in built without recording.
shipped, unrecorded = [], []
for name in sorted(os.listdir(work)):
    if name.startswith("framework_bench"):
        value = json.load(open(os.path.join(work, name)))["benchmarks"][0]["real_time"]
        (unrecorded if name.startswith("framework_bench_unrecorded.") else shipped).append(value)
if shipped:
    ratios = [a / b for a, b in zip(shipped, unrecorded)]
    print(f"| `CreateCustomDynamic`, recording off, against a stand-in built without recording | {median(shipped):.1f} ns | "
          f"{median(unrecorded):.1f} ns | {median(shipped) / median(unrecorded):.2f} | "
          f"{min(ratios):.2f}-{max(ratios):.2f} |")

# The reference host at scale: wall time and peak memory of whole runs.
host = os.path.abspath("build/default/bin/rokhost")
def scene(path, lines):
    with open(path, "w") as out:
        out.write("\n".join(lines) + "\n")

# GNU time reports the program's own peak, not that of the process it was forked from.
def run(args, scene_path, transcript=os.devnull):
    report = os.path.join(work, "time.txt")
    start = time.perf_counter()
    with open(transcript, "w") as out:
        subprocess.run(["/usr/bin/time", "-o", report, "-f", "%M"] + pin + [host] + args + [scene_path],
                       stdout=out, stderr=subprocess.DEVNULL, cwd=work, check=False)
    seconds = time.perf_counter() - start
    return seconds, int(open(report).read().split()[-1])  # seconds, KiB

print("\n| reference host | count | seconds | per second, start-up taken off | peak memory |")
print("|---|---|---|---|---|")
empty = os.path.join(work, "empty.scene")
scene(empty, ["class", "setup tulLamp1 lights.txt lights", "delete-class"])
# Each figure is the best of several tries, short runs of more: on a shared machine a few
# milliseconds of noise would swamp them. The tries of the start-up and of every spawn run
# take turns, round by round, so that a core slowing down for a while slows them all alike.
tries = {10**4: 100, 10**5: 20, 10**6: 5}
jobs = [("startup", ["--quiet"], empty, 100)]
for count in (10**4, 10**5, 10**6):
    path = os.path.join(work, f"spawn{count}.scene")
    scene(path, ["class", "setup tulLamp1 lights.txt lights"] +
          [f"spawn-at {i % 1000} 0 {i // 1000}" for i in range(count)] + ["delete-class"])
    jobs.append((("quiet", count), ["--quiet", "--keep", "1000"], path, tries[count]))
    jobs.append((("full", count), ["--keep", "1000"], path, tries[count]))
best = {}
for round in range(max(job[3] for job in jobs)):
    for key, args, path, count in jobs:
        if round < count:
            best[key] = min(best.get(key, (float("inf"), 0)), run(args, path))
startup = best["startup"][0]
print(f"| an empty scene: loading, the factory's probe, one class | - | {startup:.3f} | - | - |")
for count in (10**4, 10**5, 10**6):
    for label, key in (("spawns, --quiet --keep 1000", "quiet"), ("spawns, full transcript, --keep 1000", "full")):
        seconds, peak = best[(key, count)]
        print(f"| {label} | {count} | {seconds:.3f} | {count / max(seconds - startup, 1e-9) / 1e6:.2f} M | {peak / 1024:.1f} MiB |")
for count in (10**4, 10**5, 10**6):
    path = os.path.join(work, f"objects{count}.scene")
    scene(path, ["class"] + [f"object o{i}" for i in range(count)] + [f"delete-object o{i}" for i in range(count)])
    seconds, peak = min(run(["--quiet"], path) for _ in range(tries[count]))
    print(f"| objects made and deleted, --quiet | {count} | {seconds:.3f} | {count / max(seconds - startup, 1e-9) / 1e6:.2f} M | {peak / 1024:.1f} MiB |")
for count in (10**4, 10**5):
    path = os.path.join(work, f"classes{count}.scene")
    scene(path, ["class"] * count)
    seconds, peak = min(run(["--quiet"], path) for _ in range(tries[count] // 2))
    print(f"| classes made, deleted at the end, --quiet | {count} | {seconds:.3f} | {count / max(seconds - startup, 1e-9) / 1e6:.2f} M | {peak / 1024:.1f} MiB |")
# A 100 MB scene: one line of spawns after another, and one 100 MB word the parser must refuse.
path = os.path.join(work, "big.scene")
with open(path, "w") as out:
    out.write("class\n")
    line = "spawn-at 1 2 3 4 5 6\n"
    out.write(line * (100 * 1024 * 1024 // len(line)))
seconds, peak = run(["--quiet", "--keep", "1000"], path)
lines = 100 * 1024 * 1024 // len("spawn-at 1 2 3 4 5 6\n")
print(f"| a 100 MiB scene of {lines} spawns, --quiet --keep 1000 | {lines} | {seconds:.3f} | {lines / max(seconds - startup, 1e-9) / 1e6:.2f} M | {peak / 1024:.1f} MiB |")

spawns_path = path
path = os.path.join(work, "word.scene")
with open(path, "w") as out:
    out.write("class\nset radius " + "w" * (100 * 1024 * 1024) + "\n")
seconds, peak = run(["--quiet"], path)
print(f"| a 100 MiB word, refused with a message cut to 80 characters | 1 | {seconds:.3f} | - | {peak / 1024:.1f} MiB |")
# The stand-in's memory against the work: peak memory of runs three sizes apart, and the
# slope from the smallest to the largest (bytes a print, bytes a class).
print("\n| stand-in memory | count | seconds | peak memory | slope, 10^4 to 10^6 |")
print("|---|---|---|---|---|")
for label, body in (("`params` (one `PrintParams`, 7 lines), --quiet", ["params"]),
                    ("classes made and deleted one at a time, --quiet", ["class", "delete-class"])):
    peaks = {}
    for count in (10**4, 10**5, 10**6):
        path = os.path.join(work, "memory.scene")
        scene(path, (["class"] if body == ["params"] else []) + body * count)
        seconds, peak = min(run(["--quiet"], path) for _ in range(3))
        peaks[count] = (seconds, peak)
    slope = (peaks[10**6][1] - peaks[10**4][1]) * 1024 / (10**6 - 10**4)
    for count, (seconds, peak) in peaks.items():
        shown = f"{slope:.2f} bytes each" if count == 10**6 else "-"
        print(f"| {label} | {count} | {seconds:.3f} | {peak / 1024:.1f} MiB | {shown} |")
path = os.path.join(work, "spawn100000.scene")
_, all_kept = run(["--quiet"], path)
_, one_kept = run(["--quiet", "--keep", "1"], path)
print(f"\npeak memory per kept light: {(all_kept - one_kept) * 1024 / 10**5:.0f} bytes "
      f"(100,000 spawns, all kept against the latest one kept)")
# The same scenes against their scan and parse by hand in place (scene_inplace): the same
# plug-in loaded the same way, the same spawns. The tries of the two take turns.
inplace = os.path.abspath("build/default/bin/scene_inplace")
plugin = os.path.abspath("build/default/bin/tul_lamp1.so")
def run_inplace(scene_path):
    start = time.perf_counter()
    subprocess.run(pin + [inplace, plugin, scene_path, "1000"], stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, cwd=work, check=True)
    return time.perf_counter() - start
def against_inplace(label, scene_path, tries):
    host_times, hand_times = [], []
    for _ in range(tries):
        host_times.append(run(["--quiet", "--keep", "1000"], scene_path)[0])
        hand_times.append(run_inplace(scene_path))
    ratios = [a / b for a, b in zip(host_times, hand_times)]
    print(f"| {label} | {min(host_times):.3f} s | {min(hand_times):.3f} s | {min(host_times) / min(hand_times):.2f} | "
          f"{min(ratios):.2f}-{max(ratios):.2f} |")
scenes = [("a 100 MiB scene of spawns, --quiet --keep 1000", spawns_path, 10)]
big_path = os.path.join(work, "big1g.scene")
if os.environ.get("ROK_BENCH_GIB") == "1":
    with open(big_path, "w") as out:
        out.write("class\n")
        out.write(line * (1024 * 1024 * 1024 // len(line)))
    scenes.append(("a 1 GiB scene of spawns, --quiet --keep 1000", big_path, 3))
print("\n| scene | reference host (best) | scanned and parsed by hand in place (best) | ratio of the bests | ratio min-max |")
print("|---|---|---|---|---|")
for label, scene_path, tries in scenes:
    against_inplace(label, scene_path, tries)
if os.path.exists(big_path):
    os.remove(big_path)
EOF
