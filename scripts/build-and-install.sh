#!/usr/bin/env bash
# The plug-in's main job from a fresh clone: install what is missing, build in Release,
# install Nuvarel.vst3 into ~/.vst3, show what a VST3 host sees when it loads it, and
# render the demo: a dry phrase through all ten rooms, with their responses and plots.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir="$root/build"
jobs="${NUVAREL_JOBS:-$(nproc)}"

"$root/scripts/configure.sh" "$build_dir"
cmake --build "$build_dir" -j "$jobs" --target Nuvarel_VST3 Nuvarel_LV2 nuvarel-ir nuvarel-host-probe nuvarel-render

bundle_src="$build_dir/src/plugin/Nuvarel_artefacts/Release/VST3/Nuvarel.vst3"
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/Nuvarel.vst3"
cp -R "$bundle_src" "$HOME/.vst3/"
echo "installed $HOME/.vst3/Nuvarel.vst3"

mkdir -p "$HOME/.lv2"
rm -rf "$HOME/.lv2/Nuvarel.lv2"
cp -R "$build_dir/src/plugin/Nuvarel_artefacts/Release/LV2/Nuvarel.lv2" "$HOME/.lv2/"
echo "installed $HOME/.lv2/Nuvarel.lv2"

"$build_dir/tools/nuvarel-host-probe" "$HOME/.vst3/Nuvarel.vst3"

demo_dir="${NUVAREL_DEMO_DIR:-$root/demo}"
echo "rendering the demo into $demo_dir (a few seconds)..."
"$build_dir/tools/nuvarel-render" --plugin "$HOME/.vst3/Nuvarel.vst3" --demo "$demo_dir"
