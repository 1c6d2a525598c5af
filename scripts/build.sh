#!/usr/bin/env bash
# Configures (once) and builds everything into ./build.
# Warnings are errors when SABLECREST_WERROR=ON, or on CI (CI=true) unless SABLECREST_WERROR says otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/sablecrest-ccache}"
# Paths relative to the checkout, so that a fresh clone in another folder reuses the cache.
export CCACHE_BASEDIR="$PWD"
export CCACHE_NOHASHDIR=1
werror="${SABLECREST_WERROR:-}"
if [ -z "$werror" ] && [ "${CI:-}" = "true" ]; then
  werror=ON
fi
if [ ! -f build/build.ninja ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" -DSABLECREST_WERROR="${werror:-OFF}"
elif [ -n "$werror" ]; then
  cmake -S . -B build -DSABLECREST_WERROR="$werror"
fi
cmake --build build -j"$(nproc)"
