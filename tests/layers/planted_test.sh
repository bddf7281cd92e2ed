#!/usr/bin/env bash
# The layer check passes on the tree and fails on a scratch copy with a planted circle or a window
# header in the core.
set -euo pipefail
top=$1
check="$top/scripts/check-layers"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

"$check" "$top/src" >/dev/null || { echo "the tree itself fails the layer check"; exit 1; }

expect_fault() {  # name, file to plant, line to plant, expected text
  rm -rf "$scratch/src" && cp -r "$top/src" "$scratch/src"
  printf '%s\n' "$3" >>"$scratch/src/$2"
  if out=$("$check" "$scratch/src" 2>&1); then
    echo "$1: the check passed"; exit 1
  fi
  grep -q -- "$4" <<<"$out" || { echo "$1: the check did not say '$4':"; echo "$out"; exit 1; }
}
expect_fault "circle" core/store/Database.cpp '#include "core/scoring/Scoring.h"' "depend on each other"
expect_fault "window header" core/scoring/Scoring.cpp '#include "gui/kit/Dialogs.h"' "of the gui layer"
expect_fault "widget module" core/stats/StatsTable.cpp '#include <QtWidgets/QWidget>' "window module header"
expect_fault "sitting from core" core/store/Database.cpp '#include "sitting/SittingStore.h"' "of the sitting layer"
expect_fault "window from sitting" sitting/SittingServer.cpp '#include "gui/kit/Dialogs.h"' "of the gui layer"
expect_fault "tool from windows" gui/kit/Keys.cpp '#include "cli/ToolCommands.h"' "of the cli layer"
echo "layer check: planted faults found"
