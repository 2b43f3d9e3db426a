#!/usr/bin/env bash
# The suite as an administrator installs it: cmake --install lays out the tools,
# the programs (which still find each other) and the documents; every program and
# tool answers --version and --help without a terminal or a store; an upgrade is
# installed beside the running one and switched to while a station works; the
# Debian package holds the same files and declares what they need to run.
source "$(dirname "$0")/lib/tmux.bash"
BIN=$1
BUILD=$(dirname "$BIN")

fail() { echo "FAIL: $*" >&2; exit 1; }

PREFIX="$E2E_TMP/opt/zeb-a"
cmake --install "$BUILD" --prefix "$PREFIX" >"$E2E_TMP/install.log" || fail "cmake --install: $(cat "$E2E_TMP/install.log")"
PROGRAMS=('E$ZEB' 'E$CTL2' 'E$DPT1' 'E$ACS1')
TOOLS=(zeb-setup zeb-index zeb-print zeb-backup zeb-station)
for program in "${PROGRAMS[@]}"; do
  [ -x "$PREFIX/libexec/zeb/$program" ] || fail "$program is not in libexec/zeb"
  [ "$(readlink "$PREFIX/bin/$program")" = "../libexec/zeb/$program" ] || fail "bin/$program is no link to it"
done
for tool in "${TOOLS[@]}"; do [ -x "$PREFIX/bin/$tool" ] || fail "$tool is not in bin"; done
for doc in README.md keys.md examples/kiosk/kiosk-account.sh examples/kiosk/getty-autologin.conf \
  examples/cron/zeb-backup; do
  [ -f "$PREFIX/share/doc/zeb-store-suite/$doc" ] || fail "the document $doc is not installed"
done
[ -f "$PREFIX/lib/systemd/system/zeb-station@.service" ] || fail "the station unit is not installed"
grep -qxF "ExecStart=$PREFIX/bin/zeb-station --store \${STORE} --station \${STATION}" \
  "$PREFIX/lib/systemd/system/zeb-station@.service" || fail "the unit does not start the installed launcher"
e2e_pass "cmake --install puts programs, tools, units and documents in their places"

if command -v systemd-analyze >/dev/null; then
  mkdir "$E2E_TMP/units"
  cp "$PREFIX/lib/systemd/system/zeb-station@.service" "$E2E_TMP/units/zeb-station@tty9.service"
  for unit in "$PREFIX"/lib/systemd/system/*; do
    case $unit in *@.service) ;; *) cp "$unit" "$E2E_TMP/units/" ;; esac
  done
  (cd "$E2E_TMP/units" && systemd-analyze verify ./*) >"$E2E_TMP/verify.log" 2>&1 ||
    fail "systemd-analyze verify: $(cat "$E2E_TMP/verify.log")"
  [ ! -s "$E2E_TMP/verify.log" ] || fail "systemd-analyze verify warns: $(cat "$E2E_TMP/verify.log")"
  e2e_pass "the installed units pass systemd-analyze verify"
else
  echo "skipped: systemd-analyze verify (systemd-analyze is not installed)"
fi

# In an empty directory with no terminal: nothing is read or made there.
mkdir "$E2E_TMP/empty"
version=$(sed -n 's/^project(zeb_store_suite VERSION \([0-9.]*\) .*/\1/p' "$(dirname "$0")/../../CMakeLists.txt")
for name in "${PROGRAMS[@]}" "${TOOLS[@]}"; do
  for option in --version --help; do
    (cd "$E2E_TMP/empty" && env -u TERM "$PREFIX/bin/$name" "$option" </dev/null \
      >"$E2E_TMP/out" 2>"$E2E_TMP/err") || fail "$name $option ended with status $?"
    [ ! -s "$E2E_TMP/err" ] || fail "$name $option wrote to standard error: $(cat "$E2E_TMP/err")"
    [ -z "$(ls -A "$E2E_TMP/empty")" ] || fail "$name $option made files: $(ls -A "$E2E_TMP/empty")"
  done
  [ "$(wc -l <"$E2E_TMP/out")" -gt 1 ] || fail "$name --help says too little: $(cat "$E2E_TMP/out")"
  (cd "$E2E_TMP/empty" && "$PREFIX/bin/$name" --version) | grep -qE "^$(printf '%q' "$name") \(store suite\) $version(, revision [0-9a-z.+~-]+)?\$" \
    || fail "$name --version: $(cd "$E2E_TMP/empty" && "$PREFIX/bin/$name" --version)"
done
e2e_pass "every program and tool answers --version and --help"

# Upgrading as README says: the new build beside the old, then the link switched.
STORE="$E2E_TMP/store"
"$PREFIX/bin/zeb-setup" --demo "$STORE" >/dev/null
ln -s zeb-a "$E2E_TMP/opt/current"
printf ' 4  3 \r\n' >"$STORE/TCall.2"
e2e_start "$STORE" env ZEB_STATION=2 "$E2E_TMP/opt/current/bin/E\$CTL2"
e2e_wait "Edit Any Settings, then press <Esc>"
cmake --install "$BUILD" --prefix "$E2E_TMP/opt/zeb-b" >"$E2E_TMP/install.log" 2>&1 || fail "the install beside: $(cat "$E2E_TMP/install.log")"
ln -s zeb-b "$E2E_TMP/opt/current.new"
mv -T "$E2E_TMP/opt/current.new" "$E2E_TMP/opt/current"
# The running station goes on to the menu beside its own program file.
e2e_keys Escape
e2e_wait "Select Option or Move bar"
e2e_start_beside "$STORE" env ZEB_STATION=3 "$E2E_TMP/opt/current/bin/E\$ZEB"
e2e_wait "Press <Enter> to Continue"
rm -rf "$E2E_TMP/opt/zeb-a"
e2e_pass "an upgrade installed beside the running station and switched to"

if ! command -v dpkg-deb >/dev/null || ! command -v cpack >/dev/null; then
  echo "skipped: the Debian package (dpkg-deb or cpack missing)"
  exit 0
fi
(cd "$BUILD" && cpack -G DEB -B "$E2E_TMP/package" >"$E2E_TMP/cpack.log" 2>&1) || fail "cpack: $(cat "$E2E_TMP/cpack.log")"
deb=$(ls "$E2E_TMP"/package/zeb-store-suite_*.deb)
dpkg-deb -c "$deb" | awk '{ print $6 }' >"$E2E_TMP/contents"
for file in ./usr/bin/zeb-setup ./usr/bin/zeb-station ./usr/bin/zeb-backup ./usr/bin/zeb-print \
  ./usr/bin/zeb-index './usr/bin/E$ZEB' './usr/libexec/zeb/E$ZEB' './usr/libexec/zeb/E$CTL2' \
  './usr/libexec/zeb/E$DPT1' './usr/libexec/zeb/E$ACS1' ./usr/lib/systemd/system/zeb-station@.service \
  ./usr/share/doc/zeb-store-suite/README.md; do
  grep -qxF "$file" "$E2E_TMP/contents" || fail "the package lacks $file"
done
depends=$(dpkg-deb -f "$deb" Depends)
for needed in libarchive libssl libhpdf ncurses; do
  [[ "$depends" == *"$needed"* ]] || fail "the package does not depend on $needed: $depends"
done
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "the package version is not $version"
dpkg-deb -x "$deb" "$E2E_TMP/unpacked"
"$E2E_TMP/unpacked/usr/bin/zeb-setup" --version >/dev/null || fail "the packaged zeb-setup does not run"
e2e_pass "the Debian package holds the suite and declares its dependencies"
