# What the scripts that stop, damage or disturb swap-mode runs share; sourced,
# after they have set runner, program and ref.
fail() { echo "FAILED: $*"; exit 1; }
# A run's own folder, empty, with the swap paths D1, D2 and D3.
fresh() {
  rm -rf "$1"
  mkdir -p "$1/D1" "$1/D2" "$1/D3"
}
# The digit files a run wrote, by name (in its folder or in the output
# folder it was given under it).
digit_files() { (cd "$1" && find . -type f | sed 's|^\./||' | grep -E '(^|/)[^/]* - (Dec|Hex) - ' | sort); }
# True when the folder holds the reference run's digit files, byte for byte.
same_digits() {
  [ "$(digit_files "$1")" = "$(digit_files "$ref")" ] || return 1
  local f
  while read -r f; do cmp -s "$1/$f" "$ref/$f" || return 1; done < <(digit_files "$ref")
}
