#!/usr/bin/env bash
# Generates the de_DE.UTF-8 locale once (as root), for the checks of the
# decimal comma. As an ordinary user it only says that it is missing.
#
#   tools/german-locale.sh
set -euo pipefail
# shellcheck source=tools/lib.sh
source "$(dirname "$0")/lib.sh"

locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$' && exit 0
if [[ $(id -u) -ne 0 ]]; then
  say "de_DE.UTF-8 is not generated; the checks of the decimal comma cannot run (run as root to generate it)" >&2
  exit 0
fi
ensure_packages locales
sed -i 's/^# *\(de_DE\.UTF-8 UTF-8\)/\1/' /etc/locale.gen
grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' >> /etc/locale.gen
locale-gen
