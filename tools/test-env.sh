#!/usr/bin/env bash
# Runs a command inside a private test environment: an Xvfb display with a window
# manager, a private D-Bus session bus and a sound server whose default sink is a null sink
# (PulseAudio; VARNEL_TEST_AUDIO=pipewire starts PipeWire instead). Everything started here
# is stopped when the command ends, whatever happens.
#   tools/test-env.sh <command> [args...]
set -uo pipefail

work=$(mktemp -d /tmp/varnel-env.XXXXXX)
pids=()
cleanup() {
  for p in $(cat "$work/extra-pids" 2>/dev/null); do kill "$p" 2>/dev/null; done
  for ((i=${#pids[@]}-1; i>=0; i--)); do kill "${pids[i]}" 2>/dev/null; done
  sleep 0.2
  for p in "${pids[@]}" $(cat "$work/extra-pids" 2>/dev/null); do kill -9 "$p" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT INT TERM
# Processes started later by helper scripts (a restarted sound server) list themselves here.

# X server on a free display number, chosen by the server itself so that environments
# started at the same moment never race for one.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 200); do [ -s "$work/display" ] && break; sleep 0.05; done
if [ ! -s "$work/display" ]; then
  echo "Varnel test env: Xvfb did not start; see below" >&2
  cat "$work/xvfb.log" >&2
  exit 1
fi
export DISPLAY=":$(head -n1 "$work/display")"
if command -v openbox >/dev/null; then
  openbox >"$work/openbox.log" 2>&1 &
  pids+=($!)
fi

# Private session bus.
dbus_out=$(dbus-daemon --session --fork --print-address=1 --print-pid=1 --nopidfile)
export DBUS_SESSION_BUS_ADDRESS=$(echo "$dbus_out" | sed -n 1p)
pids+=("$(echo "$dbus_out" | sed -n 2p)")

# Sound server with a null sink as the default output: PulseAudio, or with
# VARNEL_TEST_AUDIO=pipewire PipeWire with WirePlumber and its PulseAudio service (the two
# servers people run). The sink mixes in float, so a recording of its monitor holds exactly
# what was played (16 bits would round quiet tails to zero and hide real dropouts among them).
audio=${VARNEL_TEST_AUDIO:-pulse}
mkdir -p "$work/pulse"
export XDG_RUNTIME_DIR="$work/pulse"
export PULSE_RUNTIME_PATH="$work/pulse"
null_sink="sink_name=varnel_null sink_properties=device.description=VarnelNull format=float32le rate=48000 channels=2"
if [ "$audio" = pipewire ]; then
  export PULSE_SERVER="unix:$work/pulse/native"  # PULSE_RUNTIME_PATH places its socket there
  cat >"$work/start-audio.sh" <<SH
#!/usr/bin/env bash
# Starts PipeWire, WirePlumber and PipeWire's PulseAudio service with the null sink; waits
# until it answers and prints the process ids.
pipewire >"$work/pipewire.log" 2>&1 </dev/null &
p1=\$!
for _ in \$(seq 100); do [ -S "$work/pulse/pipewire-0" ] && break; sleep 0.05; done
wireplumber >"$work/wireplumber.log" 2>&1 </dev/null &
p2=\$!
pipewire-pulse >"$work/pipewire-pulse.log" 2>&1 </dev/null &
p3=\$!
for _ in \$(seq 200); do pactl info >/dev/null 2>&1 && break; sleep 0.05; done
pactl load-module module-null-sink $null_sink >/dev/null 2>&1
for _ in \$(seq 100); do pactl set-default-sink varnel_null >/dev/null 2>&1 &&
  pactl info 2>/dev/null | grep -q "Default Sink: varnel_null" && break; sleep 0.05; done
echo "\$p3 \$p2 \$p1"
SH
else
  export PULSE_SERVER="unix:$work/pulse/native"
  cat >"$work/pulse.pa" <<PA
load-module module-native-protocol-unix socket=$work/pulse/native auth-anonymous=1
load-module module-null-sink $null_sink
set-default-sink varnel_null
PA
  cat >"$work/start-audio.sh" <<SH
#!/usr/bin/env bash
# Starts the private PulseAudio server and waits until it answers; prints its process id.
pulseaudio -n -F "$work/pulse.pa" --exit-idle-time=-1 --daemonize=no --disallow-exit \\
  --use-pid-file=no --system=false --log-target=file:"$work/pulse.log" >/dev/null 2>&1 </dev/null &
echo \$!
for _ in \$(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.05; done
SH
fi
server_pids=$(bash "$work/start-audio.sh")
echo "$server_pids" >"$work/server-pid"
for p in $server_pids; do pids+=("$p"); done
if ! pactl info >/dev/null 2>&1; then
  echo "Varnel test env: the sound server ($audio) did not start; see below" >&2
  cat "$work"/*.log >&2 2>/dev/null
fi
# What tests run to restart the sound server as a crash or an update would: it goes away at
# once and comes back after the given pause (seconds, default 1).
cat >"$work/restart-audio.sh" <<SH
#!/usr/bin/env bash
# The servers started here outlive the caller: they must not hold its pipes open.
for fd in /proc/\$\$/fd/*; do n=\${fd##*/}; [ "\$n" -gt 2 ] 2>/dev/null && eval "exec \$n>&-"; done
exec </dev/null
kill -9 \$(cat "$work/server-pid") 2>/dev/null
sleep "\${1:-1}"
pids=\$(bash "$work/start-audio.sh")
echo "\$pids" >"$work/server-pid"
for p in \$pids; do echo "\$p" >>"$work/extra-pids"; done
parec -d varnel_null.monitor --latency-msec=20 --format=s16le --rate=48000 --channels=2 >/dev/null 2>&1 &
echo \$! >>"$work/extra-pids"
pactl info >/dev/null 2>&1
SH
# Warm-up: an idle null sink sleeps in long blocks, so the first sound after start can
# stall for up to 2 s. A low-latency reader on its monitor keeps it waking often, and a
# short silent sound played to the end gets it past the first long sleep before the
# command runs.
if pactl info >/dev/null 2>&1; then
  parec -d varnel_null.monitor --latency-msec=20 --format=s16le --rate=48000 --channels=2 \
    >/dev/null 2>&1 &
  pids+=($!)
  head -c 19200 /dev/zero | timeout 6 pacat --playback --raw --latency-msec=20 \
    --format=s16le --rate=48000 --channels=2 >/dev/null 2>&1
fi
export VARNEL_TEST_SINK=varnel_null
export VARNEL_TEST_AUDIO="$audio"
export VARNEL_TEST_RESTART_AUDIO="$work/restart-audio.sh"
export VARNEL_TEST_ENV="$work"

"$@"
