#!/usr/bin/env bash
# Builds the tests with AddressSanitizer and UndefinedBehaviorSanitizer and runs them. Not part
# of CI: it doubles the build. Extra arguments go to ctest (e.g. -R Png).
#
# The compiler is the one CXX names (g++ when unset), each into its own folder: build-asan for
# g++, build-asan-clang++ for CXX=clang++, and so on. With clang it needs clang and its sanitizer
# runtimes (on Debian 12: clang and libclang-rt-14-dev); the script says so when they are missing.
#
# Findings inside system libraries that the program cannot change are suppressed, each with its
# reason, in scripts/lsan.supp (leaks) and scripts/ubsan.supp (undefined behaviour); every other
# finding stops the test that meets it.
#
# SANITIZER=thread builds with ThreadSanitizer instead, into build-tsan, with g++: clang 14's
# runtime aborts at the first process a test starts (a CHECK in its fork handling), so the tests
# of the program's end, its termination signals, its start-up windows and the clipboard would
# never run; the script refuses that combination. Qt is not built with the sanitizer, so what
# Qt's own locks order stays unseen: the suppressions for that are in scripts/tsan.supp, each with
# its reason, and work the program hands to a Qt thread pool marks its hand-over
# (src/support/ThreadHandOver.h); its own tasks beside the window hand their results back through
# a lock of its own (src/support/BackgroundTasks.h). Work handed from thread to thread through
# Qt's event queue and Qt's network stack, GLib or the C library's own locks is still reported as
# racing (the online services' exchanges over the network, the keyring), so name the tests to
# run, e.g. the concurrent ones:
#   SANITIZER=thread scripts/sanitize.sh -R '^(Parallel|PendingCompressions|WorkBeside|EffectExit|ProgramExit|TerminationSignal|StartUpWindows)'
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh

CXX="${CXX:-g++}"
SANITIZER="${SANITIZER:-address}"
if [ "$SANITIZER" = "thread" ]; then
  BUILD_DIR="build-tsan"
  SAN_FLAGS="-fsanitize=thread -fno-omit-frame-pointer"
  LINK_FLAGS="-fsanitize=thread"
else
  BUILD_DIR="build-asan"
  # UBSan's suppressions apply only to checks that can recover, so the checks are built
  # recoverable and halt_on_error below makes every finding that is not suppressed fatal.
  SAN_FLAGS="-fsanitize=address,undefined -fno-omit-frame-pointer -fsanitize-recover=undefined"
  LINK_FLAGS="-fsanitize=address,undefined"
fi
if [ "$CXX" != "g++" ]; then
  BUILD_DIR="$BUILD_DIR-$(basename "$CXX")"
fi

needs() {
  echo "sanitize.sh: $1" >&2
  echo "  With CXX=clang++ this needs clang and its sanitizer runtimes; on Debian 12:" >&2
  echo "  sudo apt-get install clang libclang-rt-14-dev" >&2
  exit 1
}
command -v "$CXX" >/dev/null || needs "the compiler '$CXX' is not installed."
if [ "$SANITIZER" = "thread" ] && "$CXX" --version 2>/dev/null | grep -q clang; then
  clang_major="$("$CXX" -dumpversion | cut -d. -f1)"
  if [ "$clang_major" -le 14 ] 2>/dev/null; then
    echo "sanitize.sh: clang $clang_major's ThreadSanitizer runtime aborts at the first process a test" >&2
    echo "  starts (CHECK failed in ForkAfter): the tests that start one would never run." >&2
    echo "  Use g++ for SANITIZER=thread: leave CXX unset, or CXX=g++." >&2
    exit 1
  fi
fi
probe="$(mktemp -d)"
trap 'rm -rf "$probe"' EXIT
if ! echo 'int main() { return 0; }' | "$CXX" -x c++ $SAN_FLAGS - -o "$probe/probe" 2>"$probe/errors"; then
  cat "$probe/errors" >&2
  needs "'$CXX' cannot link a program with the sanitizers (their runtime libraries are missing)."
fi

export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/sablecrest-ccache}"
export CCACHE_BASEDIR="$PWD"
export CCACHE_NOHASHDIR=1
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER="$CXX" \
    -DSABLECREST_BUILD_BENCHMARKS=OFF \
    -DCMAKE_CXX_FLAGS="$SAN_FLAGS" \
    -DCMAKE_EXE_LINKER_FLAGS="$LINK_FLAGS"
fi
cmake --build "$BUILD_DIR" -j"${JOBS:-4}"
export ASAN_OPTIONS="detect_leaks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$PWD/scripts/ubsan.supp"
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
# Qt starts a process through a fork that shares the parent's memory until the exec: the
# sanitizer takes the parent, once it has other threads (the test programs keep Qt's global pool's,
# tests/common/QtPoolThreads.h), for a child that must not start one, and stops checking the
# thread that forked. die_after_fork=0 lets such a test go on; the process it starts is checked.
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:die_after_fork=0:suppressions=$PWD/scripts/tsan.supp"
cd "$BUILD_DIR"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"${JOBS:-4}" --timeout 1800 "$@"
