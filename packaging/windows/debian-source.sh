#!/usr/bin/env bash
# Fetches a Debian source package without touching the system's apt configuration or state: the deb-src entries are
# derived from the machine's own apt sources (same URIs, suites, components and keys) and live, with the package
# lists, in a work folder of our own.
#
#   debian-source.sh WORKDIR PACKAGE[=VERSION]
# leaves the unpacked (and Debian-patched) source in WORKDIR/src.
set -euo pipefail
work=$1
package=$2

mkdir -p "$work/lists/partial" "$work/cache/archives/partial" "$work/src"
list="$work/sources.list"

# One-line "deb" entries become "deb-src" entries with the same options.
{
    if [ -f /etc/apt/sources.list ]; then
        sed -n 's/^[[:space:]]*deb\([[:space:]]\)/deb-src\1/p' /etc/apt/sources.list
    fi
    for f in /etc/apt/sources.list.d/*.list; do
        [ -f "$f" ] || continue
        sed -n 's/^[[:space:]]*deb\([[:space:]]\)/deb-src\1/p' "$f"
    done
    # deb822 stanzas with the type "deb" become one-line deb-src entries, one per suite.
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] || continue
        awk '
            function flush(   n, i, suites, opts) {
                if (types ~ /(^|[[:space:]])deb([[:space:]]|$)/ && uris != "" && suite != "" && enabled != "no") {
                    opts = (signed != "") ? "[signed-by=" signed "] " : ""
                    n = split(suite, suites, /[[:space:]]+/)
                    split(uris, u, /[[:space:]]+/)
                    for (j in u) for (i = 1; i <= n; i++) if (u[j] != "" && suites[i] != "")
                        print "deb-src " opts u[j] " " suites[i] " " comps
                }
                types = uris = suite = comps = signed = enabled = ""
            }
            /^[[:space:]]*#/ { next }
            /^[[:space:]]*$/ { flush(); next }
            {
                key = tolower($1); sub(/:$/, "", key)
                value = $0; sub(/^[^:]*:[[:space:]]*/, "", value)
                if (key == "types") types = value
                else if (key == "uris") uris = value
                else if (key == "suites") suite = value
                else if (key == "components") comps = value
                else if (key == "signed-by") signed = value
                else if (key == "enabled") enabled = tolower(value)
            }
            END { flush() }
        ' "$f"
    done
} >"$list"

if ! grep -q '^deb-src ' "$list"; then
    echo "debian-source: no Debian package source found in /etc/apt to derive a deb-src entry from" >&2
    exit 1
fi

apt_options=(
    -o "Dir::Etc::SourceList=$list"
    -o "Dir::Etc::SourceParts=-"
    -o "Dir::State::Lists=$work/lists"
    -o "Dir::Cache=$work/cache"
    -o "Dir::Cache::pkgcache="
    -o "Dir::Cache::srcpkgcache="
    -o "APT::Sandbox::User=$(id -un)"
    -o "Debug::NoLocking=1"
)
apt-get -q "${apt_options[@]}" update
cd "$work/src"
apt-get -q "${apt_options[@]}" source "$package"
