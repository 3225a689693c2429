#!/usr/bin/env bash
# Installs the program for the current user, no root needed. Installs what is missing (as run.sh
# does), builds the release program and puts it into FOLDER, where its settings live beside it;
# a link in ~/.local/bin, a desktop entry and the icons make it start by name and from the menu,
# and its manual page goes where man finds it through that PATH entry.
#
#   scripts/install.sh [FOLDER]               install, or update and keep the settings
#   scripts/install.sh --uninstall [FOLDER]   remove it all but the settings
#
# FOLDER defaults to $XDG_DATA_HOME/kestrune-wadbrook, that is ~/.local/share/kestrune-wadbrook.
set -euo pipefail
name=kestrune-wadbrook
source_dir=$(cd "$(dirname "$0")/.." && pwd)
data_home=${XDG_DATA_HOME:-$HOME/.local/share}
link=$HOME/.local/bin/$name
entry=$data_home/applications/$name.desktop
icons=$data_home/icons/hicolor
manual=$data_home/man/man6/$name.6
sizes=(18 48 256)

usage() {
  echo "Usage: scripts/install.sh [FOLDER]" >&2
  echo "       scripts/install.sh --uninstall [FOLDER]" >&2
  exit 2
}

uninstall=false
case ${1:-} in
  --uninstall) uninstall=true; shift ;;
  -*) usage ;;
esac
[ $# -le 1 ] || usage
folder=${1:-$data_home/$name}
case $folder in /*) ;; *) folder=$PWD/$folder ;; esac
folder=${folder%/}
case $folder in *$'\n'*) echo "A folder name with a line break can't go into a desktop entry." >&2; exit 2 ;; esac
program=$folder/$name

icon_source() {
  if [ "$1" = 18 ]; then echo "$source_dir/resources/$name.png"; else echo "$source_dir/resources/$name-$1.png"; fi
}

# The program's path as the Exec key wants it: quoted where it holds a reserved character, then
# escaped as a desktop entry string.
exec_value() {
  local path=${1//%/%%} b='\'
  case $path in
    *[[:space:]\"\'\\\>\<~\|\&\;\$\*\?\#\(\)\`]*)
      path=${path//"$b"/"$b$b"}; path=${path//'"'/"$b\""}; path=${path//'`'/"$b\`"}; path=${path//'$'/"$b\$"}
      path="\"$path\"" ;;
  esac
  printf '%s' "${path//"$b"/"$b$b"}"
}

# True when the link or entry belongs to the program in FOLDER, not to a copy installed elsewhere.
link_is_ours() { [ -L "$link" ] && [ "$(readlink "$link")" = "$program" ]; }
entry_is_ours() { [ -f "$entry" ] && grep -qxF "Exec=$(exec_value "$program")" "$entry"; }

if $uninstall; then
  rm -f "$program"
  if link_is_ours; then rm -f "$link"; elif [ -e "$link" ] || [ -L "$link" ]; then
    echo "Kept $link: it does not point at $program."
  fi
  if entry_is_ours; then
    rm -f "$entry"
    for size in "${sizes[@]}"; do
      rm -f "$icons/${size}x$size/apps/$name.png"
      rmdir "$icons/${size}x$size/apps" "$icons/${size}x$size" 2>/dev/null || true
    done
  elif [ -e "$entry" ]; then
    echo "Kept $entry and the icons: the entry starts another copy."
  fi
  # The page is the same for every copy: it goes once no installed copy is left to describe.
  if ! [ -L "$link" ] && ! [ -e "$entry" ]; then
    rm -f "$manual"
    rmdir "$(dirname "$manual")" "$data_home/man" 2>/dev/null || true
  fi
  echo "Removed the program from $folder."
  if [ -d "$folder" ] && [ -n "$(ls -A "$folder")" ]; then
    echo "Your settings stay in $folder:"
    ls -A "$folder" | sed 's/^/  /'
  elif [ -d "$folder" ]; then
    rmdir "$folder"
  fi
  exit 0
fi

"$source_dir/scripts/setup.sh" build
cmake -S "$source_dir" -B "$source_dir/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKW_TESTS=OFF \
      -DKW_BENCH=OFF >/dev/null
cmake --build "$source_dir/build/release" --target "$name"

if [ -e "$link" ] && [ ! -L "$link" ]; then
  echo "$link exists and is not a link: move it away first." >&2
  exit 1
fi
mkdir -p "$folder" "$(dirname "$link")" "$(dirname "$entry")"
# Replaced, not overwritten: a copy still running keeps its own file, and the settings stay.
install -m 755 "$source_dir/build/release/bin/$name" "$folder/.$name.new"
mv -f "$folder/.$name.new" "$program"
ln -sfn "$program" "$link"
for size in "${sizes[@]}"; do
  install -D -m 644 "$(icon_source "$size")" "$icons/${size}x$size/apps/$name.png"
done
# Through the environment: awk -v would take the backslashes as escapes.
EXEC_LINE="Exec=$(exec_value "$program")" awk '/^Exec=/ { print ENVIRON["EXEC_LINE"]; next } { print }' \
    "$source_dir/resources/$name.desktop" > "$entry.new"
mv -f "$entry.new" "$entry"
if command -v desktop-file-validate >/dev/null; then desktop-file-validate "$entry"; fi
install -D -m 644 "$source_dir/docs/$name.6" "$manual"

echo "Installed $program; its settings live beside it."
echo "Start it from the menu, or as $name ($link)."
case ":$PATH:" in
  *":$(dirname "$link"):"*)
    # man finds ~/.local/share/man through ~/.local/bin on PATH; another XDG_DATA_HOME it does not.
    if command -v man >/dev/null && [ "$(man -w "$name" 2>/dev/null)" != "$manual" ]; then
      echo "man does not find $manual first: add $(dirname "$(dirname "$manual")") to your MANPATH to read it as man $name."
    fi ;;
  *) echo "$(dirname "$link") is not on your PATH: add it to start the program by name (and to read man $name)." ;;
esac
