#!/usr/bin/env bash
# Runs clang-tidy with the tree's .clang-tidy over every source file of a build's compile
# commands (the default build, configured with CMAKE_EXPORT_COMPILE_COMMANDS=ON, as its preset
# does), and fails on any finding. Only generated files (those inside the build folder) and the
# folders in ROK_TIDY_SKIP are left out.
#   .ci/tidy.sh [BUILD_DIR]      (default: build/default)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${1:-build/default}

# Folders of the tree (relative, ending in /) that clang-tidy is not to look at: none. A folder
# named here must come with a reason and an issue that empties the list again.
ROK_TIDY_SKIP=()

if [[ ! -f "$build/compile_commands.json" ]]; then
  echo "tidy: no $build/compile_commands.json; configure with -DCMAKE_EXPORT_COMPILE_COMMANDS=ON" >&2
  exit 1
fi

# The files to check, as run-clang-tidy's regular expression: in the tree, not in the build
# folder, not in a skipped folder.
build_abs=$(cd "$build" && pwd)
excluded="${build_abs#"$root"/}/"
for folder in "${ROK_TIDY_SKIP[@]}"; do
  excluded+="|$folder"
done
files="^$root/(?!($excluded))"

listed=$(python3 - "$build/compile_commands.json" "$root" "$excluded" <<'EOF'
import json, os, re, sys
entries = json.load(open(sys.argv[1]))
root, excluded = sys.argv[2], sys.argv[3]
names = sorted({os.path.normpath(os.path.join(e["directory"], e["file"])) for e in entries})
inside = [n for n in names if n.startswith(root + "/")]
skipped = [n for n in inside if re.match("(" + excluded + ")", n[len(root) + 1:])]
print(len(inside) - len(skipped), len(skipped))
EOF
)
read -r checked skipped <<<"$listed"
echo "tidy: $checked files of $build; $skipped left out (generated, or in ROK_TIDY_SKIP: ${ROK_TIDY_SKIP[*]:-none})"

log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
run-clang-tidy -p "$build" -quiet -j "$(nproc)" "$files" 2>&1 | sed -E $'s/\x1b\\[[0-9;]*m//g' >"$log" ||
  status=$?
# A finding is a line "file:line:column: warning|error: ... [check]"; any one fails the stage,
# whatever clang-tidy's own exit status says.
findings=$(grep -E '^[^ ]+:[0-9]+:[0-9]+: (warning|error): ' "$log" | sort -u || true)
if [[ -n "$findings" || $status -ne 0 ]]; then
  cat "$log"
  echo
  echo "tidy: $(grep -c . <<<"$findings") finding(s), clang-tidy exit status $status:"
  echo "$findings"
  exit 1
fi
echo "tidy: no findings"
