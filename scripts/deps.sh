# Sourced by the scripts: installs the Debian packages Orlinde needs that are
# not on this machine yet (apt-get update first, only when something is missing).
orl_install_missing() {
    local missing=()
    local p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    "${sudo[@]}" apt-get update -qq </dev/null
    "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
}

ORL_BUILD_PACKAGES=(g++ make cmake pkg-config qt6-base-dev qt6-base-dev-tools libgl-dev
    libpng-dev libgtest-dev libgmock-dev libbenchmark-dev libfftw3-dev)
# Qt SVG: the inspect window exports its plot as SVG.
ORL_BUILD_PACKAGES+=(qt6-svg-dev)
# libzip: Bruker experiments in zip files.
ORL_BUILD_PACKAGES+=(libzip-dev)
# fonts-dejavu-core: the user interface's sans font (the plot has its own).
ORL_RUNTIME_PACKAGES=(fonts-liberation fonts-ipafont-gothic fonts-dejavu-core libqt6widgets6 qt6-qpa-plugins)
ORL_RUNTIME_PACKAGES+=(libzip4)
ORL_TEST_PACKAGES=(xvfb xauth xdotool x11-utils imagemagick)
# poppler-utils: pdfinfo, pdffonts and pdftoppm check the figure export's PDF.
ORL_TEST_PACKAGES+=(poppler-utils)
# Window-manager frames in the end-to-end run (openbox); the locale sources
# that the comma-locale test compiles de_DE.UTF-8 from (locales).
ORL_TEST_PACKAGES+=(openbox locales)
# python3: the end-to-end runs, the include-order check and the tests' helper
# scripts; man-db: the manual pages formatted without warnings (packaging_test.sh).
ORL_TEST_PACKAGES+=(python3 man-db)
# The Debian package and its checks (scripts/package, scripts/check_package):
# lintian, the desktop entry and AppStream validators, dpkg-shlibdeps
# (dpkg-dev) and file.
ORL_PACKAGE_PACKAGES=(lintian desktop-file-utils appstream dpkg-dev file)
# The static checks of the normal test run (scripts/tidy).
ORL_TIDY_PACKAGES=(clang-tidy)
