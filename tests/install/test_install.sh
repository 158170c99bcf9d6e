#!/usr/bin/env bash
# The install rules lay the program out as a distribution would: the
# launcher in bindir is a relative link that reaches the installed program
# whatever form libdir and bindir take, and every installed file, the
# launcher too, is in the install manifest.
#
#   test_install.sh <cmake> <source dir> <build dir>
set -euo pipefail
cmake=$1 source_dir=$2 build_dir=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# ---------------------------------------------------------------------------
# The link on its own, through the same script the install rules run: one
# case a line, as packaging would configure it.
#   prefix | bindir | program as configured | the link's text
cases='
/usr       | bin         | lib/zudodi-cad-demo/zudodi-cad-demo                     | ../lib/zudodi-cad-demo/zudodi-cad-demo
/usr       | bin         | lib/x86_64-linux-gnu/zudodi-cad-demo/zudodi-cad-demo    | ../lib/x86_64-linux-gnu/zudodi-cad-demo/zudodi-cad-demo
/usr       | bin         | /usr/lib64/zudodi-cad-demo/zudodi-cad-demo              | ../lib64/zudodi-cad-demo/zudodi-cad-demo
/opt/zd    | bin         | /usr/lib64/zudodi-cad-demo/zudodi-cad-demo              | ../../../usr/lib64/zudodi-cad-demo/zudodi-cad-demo
/usr       | /usr/bin    | /usr/lib/zudodi-cad-demo/zudodi-cad-demo                | ../lib/zudodi-cad-demo/zudodi-cad-demo
/usr/local | /usr/games  | lib/zudodi-cad-demo/zudodi-cad-demo                     | ../local/lib/zudodi-cad-demo/zudodi-cad-demo
/usr/      | bin/        | lib//zudodi-cad-demo/./zudodi-cad-demo                  | ../lib/zudodi-cad-demo/zudodi-cad-demo
/usr       | bin/sub/..  | lib/zudodi-cad-demo/zudodi-cad-demo                     | ../lib/zudodi-cad-demo/zudodi-cad-demo
'
n=0
while IFS='|' read -r prefix bindir program expected; do
    prefix=$(echo $prefix) bindir=$(echo $bindir) program=$(echo $program) expected=$(echo $expected)
    [ -n "$prefix" ] || continue
    n=$((n + 1))
    root=$work/case$n
    case "$program" in /*) installed=$program ;; *) installed=$prefix/$program ;; esac
    case "$bindir" in /*) linkdir=$bindir ;; *) linkdir=$prefix/$bindir ;; esac
    mkdir -p "$(dirname "$root$installed")"
    printf '#!/bin/sh\n' >"$root$installed" && chmod 755 "$root$installed"
    # What the old rules left behind must not stay in the way.
    mkdir -p "$root$linkdir" && ln -s "..//$program" "$root$linkdir/zudodi-cad-demo"
    label="prefix $prefix, bindir $bindir, program $program"
    if ! DESTDIR=$root "$cmake" -DCMAKE_INSTALL_PREFIX="$prefix" -DZUDODI_LAUNCHER_DIR="$bindir" \
            -DZUDODI_LAUNCHER_PROGRAM="$program" -DZUDODI_LAUNCHER_STAGE="$work/stage$n" \
            -P "$source_dir/cmake/InstallLauncher.cmake" >"$work/log$n" 2>&1; then
        fail "$label: the script failed: $(cat "$work/log$n")"
        continue
    fi
    link=$root$linkdir/zudodi-cad-demo
    text=$(readlink "$link" || true)
    [ "$text" = "$expected" ] || fail "$label: the link says '$text', expected '$expected'"
    target=$(readlink -f "$link" || true)
    [ "$target" = "$(readlink -f "$root$installed")" ] ||
        fail "$label: the link resolves to '$target', not to the program"
done <<<"$cases"
echo "link cases: $n"

# ---------------------------------------------------------------------------
# The real install rules of this build, staged with DESTDIR. The component
# install writes its own manifest, so a user's install_manifest.txt from a
# real install stays as it was.
root=$work/root
DESTDIR=$root "$cmake" --install "$build_dir" --prefix /usr --component Unspecified >"$work/install.log" 2>&1 ||
    { cat "$work/install.log" >&2; fail "cmake --install failed"; exit 1; }
manifest=$build_dir/install_manifest_Unspecified.txt
launcher=$(grep '/bin/zudodi-cad-demo$' "$manifest" || true)
program=$(grep '/zudodi-cad-demo/zudodi-cad-demo$' "$manifest" || true)
if [ -z "$launcher" ]; then
    fail "the manifest does not list the launcher: $(tr '\n' ' ' <"$manifest")"
    launcher=$(cd "$root" && find . -path '*/bin/zudodi-cad-demo' | sed 's|^\.||' | head -n 1)
fi
[ -n "$program" ] || fail "the manifest does not list the program: $(tr '\n' ' ' <"$manifest")"
if [ -n "$launcher" ] && [ -n "$program" ]; then
    [ -L "$root$launcher" ] || fail "$launcher is not a symbolic link"
    case "$(readlink "$root$launcher")" in /*) fail "$launcher is an absolute link" ;; esac
    [ "$(readlink -f "$root$launcher")" = "$root$program" ] ||
        fail "$launcher resolves to '$(readlink -f "$root$launcher")', not to $program"
    cmp -s "$root$program" "$build_dir/zudodi-cad-demo" || fail "$program is not the built program"
fi
# Files a package ships: the program executable by all, the rest readable by
# all, nothing writable but by the owner; nothing installed that is not listed.
while read -r path; do
    [ -e "$root$path" ] || [ -L "$root$path" ] || { fail "$path is listed but not installed"; continue; }
    [ -L "$root$path" ] && continue
    mode=$(stat -c %a "$root$path")
    case "$path" in
        "$program") want=755 ;;
        *) want=644 ;;
    esac
    [ "$mode" = "$want" ] || fail "$path has mode $mode, expected $want"
done <"$manifest"
installed=$(cd "$root" && find . ! -type d | sed 's|^\.||' | sort)
[ "$installed" = "$(sort "$manifest")" ] ||
    fail "installed files and manifest differ: $(diff <(echo "$installed") <(sort "$manifest") | tr '\n' ' ')"
echo "installed: $(tr '\n' ' ' <"$manifest")"

[ "$failures" -eq 0 ] || { echo "$failures failure(s)" >&2; exit 1; }
echo "PASS"
