#!/usr/bin/env bash
# Installs the real host that ./test --hosts runs, only when it is missing.
set -euo pipefail

packages=(ardour)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    echo "==> The host is installed: $(dpkg-query -W -f='${Package} ${Version}' ardour)"
    exit 0
fi

echo "==> Installing: ${missing[*]} (a few minutes)"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
# Another install on the machine holds the package lock for a while: wait for it.
apt=($SUDO apt-get -o DPkg::Lock::Timeout=600 -q)
"${apt[@]}" update
"${apt[@]}" install -y --no-install-recommends "${missing[@]}"
echo "==> Installed: $(dpkg-query -W -f='${Package} ${Version}' ardour)"
