# Debian packages: what the program needs to build and run, and what the tests need beside.
QUORVEL_BUILD_PKGS="cmake ninja-build g++ pkg-config qt6-base-dev qt6-base-dev-tools libgl-dev
  libpulse-dev libsndfile1-dev libjpeg62-turbo-dev libxtst-dev libx11-dev libxi6 fonts-dejavu-core fonts-dejavu-extra"
QUORVEL_RUN_PKGS="xvfb xauth pulseaudio pulseaudio-utils"
QUORVEL_TEST_PKGS="libgtest-dev libgmock-dev xvfb xauth xdotool x11-utils openbox pulseaudio
  pulseaudio-utils sox imagemagick clang libclang-rt-14-dev clang-format clang-tidy"

# install_missing PKG...: installs the packages that are not installed yet, as root or through
# sudo; otherwise prints the apt-get line to run and fails.
install_missing() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local cmd=(apt-get install -y --no-install-recommends "${missing[@]}")
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
      sudo=(sudo)
    else
      echo "Missing packages. Please run as root:" >&2
      echo "  apt-get update && ${cmd[*]}" >&2
      return 1
    fi
  fi
  echo "Installing: ${missing[*]}"
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq >/dev/null || true
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive "${cmd[@]}"
}
