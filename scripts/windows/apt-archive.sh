# shellcheck shell=bash
# Sourced: the Debian archive and the proxy as this machine's apt is configured, so that what
# fetches packages beside apt (debootstrap, an extra apt source) goes through the same mirror and
# proxy as apt itself.

# The files apt reads its sources from, in apt's order: the list file, then the parts folder's
# *.list and *.sources files by name.
apt_source_files() {
  local list parts file
  eval "$(apt-config shell list Dir::Etc::sourcelist/f parts Dir::Etc::sourceparts/d)"
  [ -f "${list:-}" ] && echo "$list"
  for file in "${parts:-/nonexistent/}"*; do
    case $file in *.list | *.sources) [ -f "$file" ] && echo "$file" ;; esac
  done
  return 0
}

# The address of the first archive in FILES that apt takes binary packages of SUITE's main
# component from ("deb" entries; "deb-src", other suites such as SUITE-security, and entries that
# are disabled do not count), without a trailing slash. One-line files (*.list, sources.list) and
# deb822 files (*.sources) are read. Fails, printing nothing, when none is found.
debian_archive() {  # SUITE FILE...
  local suite=$1 file found
  shift
  for file in "$@"; do
    if [[ $file == *.sources ]]; then
      found=$(awk -v suite="$suite" '
        function finish(   uris, count, i) {
          if (tolower(field["enabled"]) != "no" && has(field["types"], "deb") && has(field["suites"], suite) &&
              has(field["components"], "main")) {
            count = split(field["uris"], uris, /[ \t]+/)
            for (i = 1; i <= count; i++) {
              if (uris[i] ~ /^(https?|file):/) { print uris[i]; found = 1; exit }
            }
          }
          delete field
          name = ""
        }
        function has(list, word,   words, count, i) {
          count = split(list, words, /[ \t]+/)
          for (i = 1; i <= count; i++) if (words[i] == word) return 1
          return 0
        }
        /^#/ { next }
        /^[ \t]*$/ { finish(); next }
        /^[ \t]/ { if (name != "") field[name] = field[name] " " $0; next }
        {
          name = tolower(substr($0, 1, index($0, ":") - 1))
          field[name] = substr($0, index($0, ":") + 1)
          sub(/^[ \t]+/, "", field[name])
        }
        END { if (!found) finish() }' "$file")
    else
      found=$(awk -v suite="$suite" '
        { sub(/#.*/, "") }
        $1 != "deb" { next }
        {
          i = 2
          if ($i ~ /^\[/) { while (i <= NF && $i !~ /\]$/) i++; i++ }
          uri = $i; line_suite = $(i + 1)
          if (line_suite != suite || uri !~ /^(https?|file):/) next
          for (j = i + 2; j <= NF; j++) if ($j == "main") { print uri; exit }
        }' "$file")
    fi
    if [ -n "$found" ]; then
      echo "${found%/}"
      return 0
    fi
  done
  return 1
}

# The proxy apt uses for SCHEME (http or https) as "apt-config dump" on stdin gives it
# (Acquire::SCHEME::Proxy); nothing when apt goes direct.
apt_proxy() {  # SCHEME
  awk -v key="Acquire::$1::Proxy" '
    tolower($1) == tolower(key) {
      value = $0
      sub(/^[^ ]+ "/, "", value); sub(/";$/, "", value)
      if (value != "" && tolower(value) != "direct" && tolower(value) != "false") print value
      exit
    }'
}
