# Sourced by scripts/test and scripts/fuzz: `stage NAME COMMAND...` runs a command and prints
# its wall time and processor time (user + system of everything it started) on standard error
# (a redirection of the command's output does not hide it), and keeps the line
# for stage_summary. Processor time moves less than wall time when other work shares the machine.
STAGE_LOG=${STAGE_LOG:-$(mktemp)}
export STAGE_LOG
_stage_times=$(mktemp)

# bash's `times` prints the shell's own times, then those of its finished children. It has to
# run in this shell (not in a $(...) subshell), so its lines go through a file.
_stage_cpu() {
  times >"$_stage_times"
  awk 'NR == 2 { split($0, f, /[ ms]+/); printf "%.2f %.2f", f[1] * 60 + f[2], f[3] * 60 + f[4] }' "$_stage_times"
}

stage() {
  local _stage_name=$1 status=0 before after start end
  shift
  _stage_cpu >"$_stage_times.before"
  start=$(date +%s.%N)
  "$@" || status=$?
  end=$(date +%s.%N)
  _stage_cpu >"$_stage_times.after"
  before=$(cat "$_stage_times.before")
  after=$(cat "$_stage_times.after")
  awk -v n="$_stage_name" -v t0="$start" -v t1="$end" -v b="$before" -v a="$after" -v st="$status" 'BEGIN {
    split(b, x, " "); split(a, y, " "); u = y[1] - x[1]; s = y[2] - x[2]
    printf "%-26s wall %7.1f s   processor %7.1f s (user %7.1f + system %6.1f)%s\n",
      n, t1 - t0, u + s, u, s, (st == 0 ? "" : "   FAILED") }' | tee -a "$STAGE_LOG" | sed 's/^/time: /' >&2
  return $status
}

stage_summary() {
  echo "time: per stage ($(nproc) processors available, load average $(cut -d' ' -f1-3 /proc/loadavg)):"
  sed 's/^/time:   /' "$STAGE_LOG"
  awk '{ sub(/.* wall +/, ""); w += $1; p += $4 } END { printf "time:   %-24s wall %7.1f s   processor %7.1f s\n", "total", w, p }' "$STAGE_LOG"
}
