#!/usr/bin/env bash
# Making the Wine template prefix leaves nothing in the user's own desktop folders: no menu
# entries or menu files, no MIME types, no icons (Wine's menu builder would write them for the
# programs and file types of every new prefix). The template is made afresh in a scratch cache
# with a scratch home and XDG folders, then those are searched.
#   template-leaves-no-menus.sh PATH/TO/wine-sandbox.sh SCRATCH-PARENT   (needs root and wine;
#   exit 77 without them). About 25 s, and the template's 700 MB while it runs.
set -uo pipefail
sandbox=$1
parent=$2
[[ $(id -u) -eq 0 ]] || { echo "SKIP: the sandbox needs root"; exit 77; }
command -v wine >/dev/null || { echo "SKIP: wine is not installed"; exit 77; }

mkdir -p "$parent"
scratch=$(mktemp -d "$(cd "$parent" && pwd)/template-test.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/home"
if ! HOME=$scratch/home XDG_DATA_HOME=$scratch/data XDG_CONFIG_HOME=$scratch/config \
  DLN7W_CACHE_DIR=$scratch/cache "$sandbox" --init-template; then
  echo "FAIL: the template was not made" >&2
  exit 1
fi
if ! compgen -G "$scratch/cache/wine-prefix-*/.complete" >/dev/null; then
  echo "FAIL: no complete template in $scratch/cache" >&2
  exit 1
fi
left=$(cd "$scratch" && find home data config -mindepth 1 \
  \( -name menus -o -name applications -o -name mime -o -name desktop-directories \
  -o -name icons -o -name '*.desktop' -o -name '*.menu' \) -print 2>/dev/null)
if [[ -n "$left" ]]; then
  echo "FAIL: making the template left these in the user's folders:" >&2
  printf '  %s\n' $left >&2
  exit 1
fi
echo "ok: nothing under the home, XDG_DATA_HOME or XDG_CONFIG_HOME"
