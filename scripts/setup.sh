# Shared set-up for scripts/run-duolink and scripts/run-tests (sourced, not run):
# installs the Debian packages that a build preset needs when any is missing, and
# configures and builds a preset. Progress goes to standard error, so that
# standard output carries only what the board or the tests print.

duolink_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
duolink_jobs="$(nproc)"

duolink_log() {
  printf '%s\n' "$*" >&2
}

# The Debian 12 packages each preset needs to configure, build and test.
duolink_packages() {
  local preset
  local -a packages=(cmake g++ make libgtest-dev libgmock-dev)
  for preset in "$@"; do
    case "${preset}" in
      native | asan)
        # Boost.Context: the board's task switch; Google Benchmark: the benchmarks.
        packages+=(libboost-context-dev libbenchmark-dev)
        if [[ "${preset}" == asan ]]; then
          # clang++ and its libFuzzer runtime: the fuzz target of the cable's decoder.
          packages+=(clang libclang-rt-dev)
        fi
        ;;
      sparc)
        packages+=(googletest g++-sparc64-linux-gnu libc6-dev-sparc-sparc64-cross
                   lib32gcc-12-dev-sparc64-cross lib32stdc++-12-dev-sparc64-cross qemu-user)
        ;;
      *)
        duolink_log "unknown preset '${preset}' (native, asan, sparc)"
        return 2
        ;;
    esac
  done
  printf '%s\n' "${packages[@]}" | sort -u
}

# Installs those of the given packages that are not installed; does nothing when
# every one is. Needs root, or sudo.
duolink_install() {
  local package
  local -a missing=()
  for package in "$@"; do
    if [[ "$(dpkg-query -W -f='${db:Status-Status}' "${package}" 2>/dev/null)" != installed ]]; then
      missing+=("${package}")
    fi
  done
  if ((${#missing[@]} == 0)); then
    return 0
  fi
  local -a as_root=()
  if ((EUID != 0)); then
    if ! command -v sudo >/dev/null; then
      duolink_log "missing packages: ${missing[*]}; run as root or install sudo"
      return 1
    fi
    as_root=(sudo)
  fi
  duolink_log "installing: ${missing[*]}"
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q >&2
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -q --no-install-recommends "${missing[@]}" >&2
}

# Configures and builds one preset in build/<preset>: the targets named after the
# preset, or every target (tests and benchmarks included) when none is named.
duolink_build() {
  local preset="$1"
  shift
  local -a targets=()
  if (($# > 0)); then
    targets=(--target "$@")
  fi
  (cd "${duolink_root}" &&
    cmake --preset "${preset}" >&2 &&
    cmake --build --preset "${preset}" --parallel "${duolink_jobs}" "${targets[@]}" >&2)
}
