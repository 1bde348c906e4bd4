#!/usr/bin/env sh
# Writes a scene that spawns COUNT dynamic instances on a grid: scenes/spawn_scene.sh 1000000
count=${1:-1000000}
awk -v count="$count" 'BEGIN {
  print "# " count " spawns on a 1000-wide grid"
  print "class"
  print "setup tulLamp1 lights.txt lights"
  for (i = 0; i < count; i++) printf "spawn-at %d 0 %d\n", i % 1000, int(i / 1000)
  print "delete-class"
}'
