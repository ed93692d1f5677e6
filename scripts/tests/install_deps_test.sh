#!/usr/bin/env bash
# scripts/install-deps against stub package tools: a machine that has everything is left alone (apt is
# never called), and a missing package waits for another package manager's lock instead of failing.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/scripts" "$tmp/bin"
cp "$here/../install-deps" "$tmp/scripts/"  # without the fetch scripts beside it

stub() { printf '#!/usr/bin/env bash\n%s\n' "$2" > "$tmp/bin/$1"; chmod +x "$tmp/bin/$1"; }
stub npm 'exit 0'
stub sudo 'exec "$@"'
# apt-get logs its arguments; `update` finds the lock held the first time.
stub apt-get "echo \"\$*\" >> '$tmp/apt.log'
if [[ \$* == *update* && ! -e '$tmp/held-once' ]]; then
  touch '$tmp/held-once'
  echo 'E: Could not get lock /var/lib/apt/lists/lock. It is held by process 4242 (apt-get)' >&2
  exit 100
fi"
run() { PATH="$tmp/bin:/usr/bin:/bin" bash "$tmp/scripts/install-deps"; }
fail() { echo "FAIL: $*" >&2; exit 1; }

# Everything installed.
stub dpkg-query "echo 'install ok installed'"
out="$(run)"
[ -z "$out" ] || fail "a complete machine printed: $out"
[ ! -e "$tmp/apt.log" ] || fail "a complete machine called apt-get: $(cat "$tmp/apt.log")"

# One package missing, the lock held by another package manager at first.
stub dpkg-query '[ "${@: -1}" = xdotool ] || echo "install ok installed"'
out="$(run)"
grep -q "installing xdotool" <<< "$out" || fail "no installing line: $out"
grep -q "waiting for it" <<< "$out" || fail "no waiting line: $out"
[ "$(grep -c update "$tmp/apt.log")" -eq 2 ] || fail "update not tried again: $(cat "$tmp/apt.log")"
grep -q -- "-o DPkg::Lock::Timeout=600 install -y --no-install-recommends xdotool" "$tmp/apt.log" ||
  fail "install without the lock time-out: $(cat "$tmp/apt.log")"
echo "install-deps: ok"
