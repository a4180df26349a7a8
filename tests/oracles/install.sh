#!/usr/bin/env bash
# Installs the npm packages the tests use as independent readers (tests skip without them).
set -euo pipefail
cd "$(dirname "$0")"
if ! command -v npm >/dev/null; then
    echo "npm not found; the oracle tests will be skipped" >&2
    exit 0
fi
if [ ! -f node_modules/mdb-reader/package.json ]; then
    npm install --no-audit --no-fund --silent
fi
