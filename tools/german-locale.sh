#!/usr/bin/env bash
# Generates the de_DE.UTF-8 locale once (as root), for the checks of the
# decimal comma. As an ordinary user it only says that it is missing.
#
#   tools/german-locale.sh
set -euo pipefail
# shellcheck source=tools/lib.sh
source "$(dirname "$0")/lib.sh"
options -- "$@"
(($# == 0)) || usage_error "it takes no arguments"

if locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  say "de_DE.UTF-8 is already generated: nothing to do"
  exit 0
fi
if [[ $(id -u) -ne 0 ]]; then
  say "de_DE.UTF-8 is not generated; the checks of the decimal comma cannot run until root runs: bash tools/german-locale.sh" >&2
  exit 0
fi
ensure_packages locales
sed -i 's/^# *\(de_DE\.UTF-8 UTF-8\)/\1/' /etc/locale.gen
grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' >> /etc/locale.gen
run locale-gen
locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$' || die "locale-gen ran, but de_DE.UTF-8 is still not among the locales (locale -a)"
say "generated de_DE.UTF-8 (enabled in /etc/locale.gen, then locale-gen)"
