#!/usr/bin/env bash
# Installs what building, running and testing Vornix needs on Debian 12.
# Packages already present are left alone; apt-get runs only when something is missing.
set -euo pipefail

packages=(
    # build
    cmake ninja-build g++ pkg-config ccache
    # the formatter the sources are checked against (pinned: Debian 12's)
    clang-format-14
    qt6-base-dev libsqlite3-dev zlib1g-dev libminizip-dev libxlsxwriter-dev libexpat1-dev
    libssl-dev
    # run: a CJK font so the Chinese texts show, Qt's own texts in Chinese, and xdg-utils
    # to open exported workbooks
    fonts-wqy-microhei qt6-translations-l10n xdg-utils
    # tests: headless X for screenshots, the other CJK fonts of Debian that every window
    # is laid out with, and the independent readers we compare against
    xvfb xauth fonts-wqy-zenhei fonts-noto-cjk mdbtools python3 python3-xlrd python3-openpyxl
    # the script that encrypts databases of ours as Access does
    python3-cryptography
    # journeys through the program: X input, the clipboard, window lists, screenshots,
    # and file(1), which xdg-open asks for the type of an exported workbook
    xdotool xclip x11-utils x11-apps file
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

# Node.js with npm (for the npm test oracles) may come from elsewhere than Debian; only
# ask Debian for it when there is no npm at all.
command -v npm >/dev/null || missing+=(nodejs npm)

if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    sudo_cmd=()
    [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
