# Shared by scripts/run, scripts/test and scripts/bench: installs what is missing from Debian's
# packages and configures/builds a build folder.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
JOBS="${JOBS:-$(nproc)}"

PACKAGES=(
  g++ cmake ninja-build pkg-config parallel
  libgtest-dev libgmock-dev libbenchmark-dev libfftw3-dev
  libasound2-dev libsoxr-dev libsndfile1-dev
  python3
  qt6-base-dev qt6-svg-dev libgl-dev xvfb xauth fonts-dejavu-core
  at-spi2-core python3-pyatspi dbus dbus-daemon
  poppler-utils desktop-file-utils appstream dpkg-dev file
  clang libclang-rt-14-dev
)

ensure_packages() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -q
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# build_tree <folder> [cmake options...]
build_tree() {
  local dir="$1"; shift
  local launcher=()
  # ccache, when the machine has it, keeps rebuilds of several build folders short.
  command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  cmake -S "$ROOT" -B "$ROOT/$dir" -G Ninja "${launcher[@]}" "$@" >/dev/null
  cmake --build "$ROOT/$dir" -j "$JOBS"
}
