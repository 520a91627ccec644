# Shared by test.sh, run.sh and the other scripts: install the Debian packages
# that are missing, and only those. Source it, then call ensure_packages.

# Packages to build and run the editor.
RS_BUILD_PKGS=(cmake ninja-build g++ qt6-base-dev libxcb1-dev libuchardet-dev qt6-translations-l10n fonts-ipafont-gothic)
# Packages the editor shows better with, as the Debian package recommends
# them: a colour emoji font, so that rows with emoji draw them.
RS_RUN_PKGS=(fonts-noto-color-emoji)
# Packages the test suite needs on top: GoogleTest, an X server and its drivers.
RS_TEST_PKGS=(googletest libgtest-dev xvfb xauth xdotool imagemagick matchbox-window-manager
              desktop-file-utils appstream dpkg-dev fakeroot x11-utils x11-xserver-utils xclip strace
              clang libclang-rt-14-dev clang-format libbenchmark-dev)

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

# Packages for the arm64 cross build of the core and its tests.
RS_CROSS_PKGS=(g++-aarch64-linux-gnu qemu-user googletest)

# A compiler cache, where there is one, for every configuration.
if command -v ccache >/dev/null; then
    export CMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER:-ccache}
fi

# Configure once with a preset of CMakePresets.json (default: "default", in
# build/), then build incrementally with all cores. Prints the build folder.
build_rowsmith() {
    local preset=${1:-default}
    local dir
    dir=$(preset_dir "$preset")
    if [ ! -f "$dir/build.ninja" ]; then
        cmake --preset "$preset" >&2
    fi
    cmake --build --preset "$preset" -j"$(nproc)" >&2
    echo "$dir"
}

# The build folder of a preset.
preset_dir() {
    case $1 in
    default) echo build ;;
    sanitize) echo build-asan ;;
    *) echo "build-$1" ;;
    esac
}
