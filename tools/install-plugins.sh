#!/bin/sh
# Copies the built plug-ins to where hosts look for them in the user's home.
set -eu
cd "$(dirname "$0")/.."
BUILD_DIR="${BUILD_DIR:-build}"
ART="$BUILD_DIR/plugin/Orvelle_artefacts/Release"

mkdir -p "$HOME/.vst3" "$HOME/.lv2" "$HOME/.clap" "$HOME/.local/bin"
rm -rf "$HOME/.vst3/Orvelle.vst3" "$HOME/.lv2/Orvelle.lv2"
cp -R "$ART/VST3/Orvelle.vst3" "$HOME/.vst3/"
cp -R "$ART/LV2/Orvelle.lv2" "$HOME/.lv2/"
cp "$BUILD_DIR/Kestrum_artefacts/CLAP/Kestrum.clap" "$HOME/.clap/"
cp "$ART/Standalone/Orvelle" "$HOME/.local/bin/Orvelle"

echo "Installed:"
echo "  $HOME/.vst3/Orvelle.vst3"
echo "  $HOME/.lv2/Orvelle.lv2"
echo "  $HOME/.clap/Kestrum.clap"
echo "  $HOME/.local/bin/Orvelle (standalone)"
