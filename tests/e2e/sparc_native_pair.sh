#!/usr/bin/env bash
# Two boards of different builds on one cable: a SPARC board under the emulator
# joined with a native board, both ways round, in virtual time. The receiving
# board must print every test packet in order, and each board must print, byte
# for byte, what the same board prints when both boards are native: neither byte
# order nor word size may show on the cable.
#
# Usage: sparc_native_pair.sh SPARC_BIN_DIR NATIVE_BIN_DIR EMULATOR [EMULATOR_ARG...]
set -euo pipefail

if (($# < 3)); then
  echo "usage: $0 SPARC_BIN_DIR NATIVE_BIN_DIR EMULATOR [EMULATOR_ARG...]" >&2
  exit 2
fi
sparc_dir="$1"
native_dir="$2"
shift 2
emulator=("$@")

# Stops after the lines of the eleventh pass of the send loop, so that the digit
# after SPW has gone round once.
run_options=(--clock=virtual --stop-at=10.8)
expected_digits="01234567890"

for program in duolink-tx duolink-rx; do
  for dir in "${sparc_dir}" "${native_dir}"; do
    if [[ ! -x "${dir}/${program}" ]]; then
      echo "FAIL: ${dir}/${program} is missing; build the native preset before this test" \
        "(scripts/run-tests does), or set DUOLINK_NATIVE_BIN_DIR" >&2
      exit 1
    fi
  done
done

work="$(mktemp -d)"
# The boards of the pair that is running, ended on the way out.
boards=()
cleanup() {
  if ((${#boards[@]} > 0)); then
    kill "${boards[@]}" 2>/dev/null || true
  fi
  rm -rf "${work}"
}
trap cleanup EXIT

# How long a pair may run, in seconds of host time: ample for the emulator on a
# loaded machine, so that only a pair that would never end (boards that never
# join stand still in virtual time) fails here rather than hang the test.
pair_time_limit=600

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# The last kernel messages of a board, on one line.
last_messages() {
  tail -n 3 "$1" | tr '\n' ' '
}

# run_pair NAME TX_BUILD RX_BUILD: the receiving board (build `sparc` or
# `native`) listens on a free loopback port, the transmitting board connects to
# it; both stop at the same board time. Leaves NAME.tx.out, NAME.rx.out (the
# consoles) and NAME.tx.err, NAME.rx.err (the kernel messages) in the work
# folder. Fails when the boards do not both run to their stop.
run_pair() {
  local name="$1" tx_build="$2" rx_build="$3"
  local -a tx_command rx_command
  mapfile -t tx_command < <(board_command "${tx_build}" duolink-tx)
  mapfile -t rx_command < <(board_command "${rx_build}" duolink-rx)
  local base="${work}/${name}"
  local started="${SECONDS}"

  "${rx_command[@]}" "${run_options[@]}" --cable=listen:127.0.0.1:0 \
    >"${base}.rx.out" 2>"${base}.rx.err" &
  local receiver=$!
  boards=("${receiver}")
  # The listening board names its port on the kernel message port before it
  # waits for its peer.
  local port=""
  while [[ -z "${port}" ]] && kill -0 "${receiver}" 2>/dev/null &&
    ((SECONDS - started < pair_time_limit)); do
    sleep 0.05
    port="$(sed -n 's/^cable: listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "${base}.rx.err")"
  done
  if [[ -z "${port}" ]] && kill -0 "${receiver}" 2>/dev/null; then
    kill -KILL "${receiver}" 2>/dev/null || true
    wait "${receiver}" 2>/dev/null || true
    boards=()
    fail "${name}: the receiving board named no port within ${pair_time_limit} s:" \
      "$(last_messages "${base}.rx.err")"
    return 1
  fi
  if [[ -z "${port}" ]]; then
    fail "${name}: the receiving board ended before it listened: $(last_messages "${base}.rx.err")"
    boards=()
    return 1
  fi

  "${tx_command[@]}" "${run_options[@]}" --cable="connect:127.0.0.1:${port}" \
    >"${base}.tx.out" 2>"${base}.tx.err" &
  local transmitter=$!
  boards+=("${transmitter}")
  # Boards that cannot read each other's stream never join, and so never start
  # their clocks: a link error ends the pair at once.
  local broken="" timed_out=false
  while kill -0 "${receiver}" 2>/dev/null || kill -0 "${transmitter}" 2>/dev/null; do
    broken="$(grep -h -m1 '^cable: link error' "${base}.tx.err" "${base}.rx.err" || true)"
    if [[ -n "${broken}" ]]; then
      kill "${boards[@]}" 2>/dev/null || true
      break
    fi
    if ((SECONDS - started >= pair_time_limit)); then
      timed_out=true
      kill -KILL "${boards[@]}" 2>/dev/null || true
      break
    fi
    sleep 0.1
  done
  local tx_status=0 rx_status=0
  wait "${transmitter}" || tx_status=$?
  wait "${receiver}" || rx_status=$?
  boards=()
  if "${timed_out}"; then
    fail "${name}: the pair had not ended after ${pair_time_limit} s and was killed;" \
      "the transmitting board: $(last_messages "${base}.tx.err");" \
      "the receiving board: $(last_messages "${base}.rx.err")"
    return 1
  fi
  if [[ -n "${broken}" ]]; then
    fail "${name}: the boards could not read each other's stream: ${broken}"
    return 1
  fi
  local ok=true
  if ((tx_status != 0)); then
    fail "${name}: the transmitting board exited with ${tx_status}: $(last_messages "${base}.tx.err")"
    ok=false
  fi
  if ((rx_status != 0)); then
    fail "${name}: the receiving board exited with ${rx_status}: $(last_messages "${base}.rx.err")"
    ok=false
  fi
  "${ok}"
}

# The command that starts a deliverable of a build, one word a line.
board_command() {
  local build="$1" program="$2"
  if [[ "${build}" == sparc ]]; then
    printf '%s\n' "${emulator[@]}" "${sparc_dir}/${program}"
  else
    printf '%s\n' "${native_dir}/${program}"
  fi
}

# The digits of the test packets that a receiving board's console shows, in order.
received_digits() {
  sed -n 's/^Message data: \[ 0x52 0x45 \.\.\.\] (BRELLON SPW\([0-9]\))$/\1/p' "$1" | tr -d '\n'
}

# Checks that the receiving board of a pair printed every test packet, in order.
check_packets() {
  local name="$1" digits
  digits="$(received_digits "${work}/${name}.rx.out")"
  if [[ "${digits}" != "${expected_digits}" ]]; then
    fail "${name}: the receiving board printed the packets '${digits}', not '${expected_digits}'"
  fi
}

if ! run_pair native native native; then
  echo "FAIL: two native boards, the reference, did not run to their stop" >&2
  exit 1
fi
check_packets native

for pair in "native-tx-sparc-rx native sparc" "sparc-tx-native-rx sparc native"; do
  read -r name tx_build rx_build <<<"${pair}"
  if ! run_pair "${name}" "${tx_build}" "${rx_build}"; then
    continue
  fi
  check_packets "${name}"
  for side in tx rx; do
    if ! diff -u --label "native pair, ${side}" --label "${name}, ${side}" \
      "${work}/native.${side}.out" "${work}/${name}.${side}.out" >&2; then
      fail "${name}: the ${side} board's console differs from the native pair's"
    fi
  done
done

if ((failures > 0)); then
  exit 1
fi
echo "a SPARC board and a native board print what two native boards print, both ways round"
