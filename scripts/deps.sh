# Shared by test.sh, run.sh and the other scripts: install the Debian packages
# that are missing, and only those. Source it, then call ensure_packages.

# Packages to build and run the editor.
RS_BUILD_PKGS=(cmake ninja-build g++ qt6-base-dev qt6-translations-l10n fonts-ipafont-gothic libuchardet-dev)
# Packages the test suite needs on top: GoogleTest, an X server and its drivers.
RS_TEST_PKGS=(googletest libgtest-dev xvfb xauth xdotool imagemagick matchbox-window-manager
              desktop-file-utils appstream dpkg-dev fakeroot libbenchmark-dev x11-utils xclip
              clang libclang-rt-14-dev clang-format)

ensure_packages() {
    local missing=()
    local p
    for p in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$p")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing missing packages: ${missing[*]}"
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        sudo=(sudo)
    fi
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# Configure once, then build incrementally in build/ with all cores.
build_rowsmith() {
    local dir=${1:-build}
    local launcher=()
    if command -v ccache >/dev/null; then
        launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    fi
    if [ ! -f "$dir/build.ninja" ]; then
        cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DROWSMITH_WERROR=ON "${launcher[@]}"
    fi
    cmake --build "$dir" -j"$(nproc)"
}
