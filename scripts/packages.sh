# Debian packages the build needs; installs those that are missing.
HALVE13B_PACKAGES=(
  g++ cmake ninja-build pkg-config
  libjpeg62-turbo-dev libpng-dev libgif-dev libexif-dev libpcre2-dev libssl-dev
  libgtest-dev libbenchmark-dev
)

# Optional packages of the benchmarks alone (Leptonica, to compare the connected components
# with); install them only when the benchmarks are built: ensure_bench_packages.
HALVE13B_BENCH_PACKAGES=(
  libleptonica-dev
  libopencv-imgproc-dev  # OpenCV's filters, beside the linear filters
  libopencv-imgcodecs-dev  # OpenCV's image files, beside the BMP reader and writer
)

ensure_packages() {
  local missing=()
  for p in "${HALVE13B_PACKAGES[@]}" "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

ensure_bench_packages() {
  ensure_packages "${HALVE13B_BENCH_PACKAGES[@]}"
}
