#!/usr/bin/env bash
# Installs what is missing, builds and starts the browser on FOLDER
# (default: the user's Pictures folder, else the home folder).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$here/scripts/install-deps.sh"
"$here/scripts/build.sh" release
folder=${1:-}
if [ -z "$folder" ]; then
  folder=$(xdg-user-dir PICTURES 2>/dev/null || true)
  [ -n "$folder" ] && [ -d "$folder" ] && [ "$folder" != "$HOME" ] || folder=$HOME/Pictures
  [ -d "$folder" ] || folder=$HOME
fi
exec "$here/build/release/corvane8" -- "$folder"
