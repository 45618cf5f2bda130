#!/usr/bin/env bash
# usage: check_instructions.sh OBJDUMP NM ALLOWLIST --core OBJ... --m7 OBJ... --u8 OBJ... --y8 OBJ...
# Instruction sets by level, weak symbols shared between paths, and unmangled vyx* symbols in
# path objects.
set -u
objdump=$1 nm=$2 allow=$3
shift 3
# Each group's objects in an array of its own, so that a path holding a space stays one object.
core=() m7=() u8=() y8=()
current=
for arg in "$@"; do
  case "$arg" in
    --core|--m7|--u8|--y8) current=${arg#--} ;;
    *)
      if [ -z "$current" ]; then
        echo "FAILED: $arg comes before --core, --m7, --u8 or --y8"
        exit 1
      fi
      declare -n objects=$current
      objects+=("$arg")
      unset -n objects ;;
  esac
done

# An object that is not there (not built yet, or moved) would hold no instruction and pass every
# check below: refuse that first.
for g in core m7 u8 y8; do
  declare -n objects=$g
  if [ ${#objects[@]} -eq 0 ]; then
    echo "FAILED: no $g objects given"
    exit 1
  fi
  for obj in "${objects[@]}"; do
    if [ ! -s "$obj" ] || ! "$objdump" -h "$obj" > /dev/null 2>&1; then
      echo "FAILED: $obj is missing or is not an object objdump reads"
      exit 1
    fi
  done
  unset -n objects
done

ssse3='pabs[bwd]|palignr|ph(add|sub)(w|d|sw)|pmaddubsw|pmulhrsw|pshufb|psign[bwd]'
sse41='blendv?p[sd]|dpp[sd]|extractps|insertps|movntdqa|mpsadbw|packusdw|pblendvb|pblendw|pcmpeqq|pextr[bdq]|phminposuw|pinsr[bdq]|pmaxs[bd]|pmaxu[dw]|pmins[bd]|pminu[dw]|pmov[sz]x[bwd][wdq]|pmuldq|pmulld|ptest|round[ps][sd]'
sse42='crc32[bwlq]?|pcmp[ei]str[im]|pcmpgtq|popcnt'
# The mnemonic is the first word after the two tab-separated columns of address and bytes.
mnemonics() { "$objdump" -d --no-show-raw-insn "$@" | awk -F'\t' 'NF >= 2 { split($2, w, " "); print w[1] }'; }

fail=0
check() {  # name, forbidden-regex, objects...
  local name=$1 forbidden=$2
  shift 2
  local hits
  hits=$(mnemonics "$@" | grep -E -x "($forbidden)" | sort | uniq -c)
  if [ -n "$hits" ]; then
    echo "FAILED: $name objects hold forbidden instructions:"
    echo "$hits"
    fail=1
  fi
  # pextrw with a memory destination is SSE4.1 as well.
  if [ "$name" != y8 ] && "$objdump" -d --no-show-raw-insn "$@" | grep -E -q 'pextrw +[^,]+,%xmm[0-9]+,[^%]'; then
    echo "FAILED: $name objects hold pextrw to memory (SSE4.1)"
    fail=1
  fi
}
vex='v[a-z0-9]+|kmov[bwdq]|kor[bwdq]|kand[bwdq]'
check core "$vex|$ssse3|$sse41|$sse42" "${core[@]}"
check m7 "$vex|$ssse3|$sse41|$sse42" "${m7[@]}"
check u8 "$vex|$sse41|$sse42" "${u8[@]}"
check y8 "$vex|$sse42" "${y8[@]}"
# VEX and EVEX encodings name ymm, zmm or mask registers whatever the mnemonic.
if "$objdump" -d --no-show-raw-insn "${core[@]}" "${m7[@]}" "${u8[@]}" "${y8[@]}" |
    grep -E -q '%[yz]mm[0-9]|%k[0-7]'; then
  echo "FAILED: an object uses ymm, zmm or mask registers"
  fail=1
fi

# Weak (and unique) definitions present in more than one path's objects.
weak() { "$nm" --defined-only "$@" | awk '$2 ~ /^[WVu]$/ { print $3 }' | sort -u; }
allowed=$(grep -v '^#' "$allow" | grep -v '^$' | sort -u)
shared=$( { weak "${m7[@]}"; weak "${u8[@]}"; weak "${y8[@]}"; } | sort | uniq -d)
if [ -n "$shared" ]; then
  bad=$(comm -23 <(echo "$shared") <(echo "$allowed"))
  if [ -n "$bad" ]; then
    echo "FAILED: weak symbols defined by more than one path (merged by the linker):"
    echo "$bad"
    fail=1
  fi
fi

# Path code sees no exported prototype: every name it defines or calls is in a path namespace or
# the core's, so no path object holds an unmangled vyx* symbol (a call through the exported stub
# would go back through the dispatcher, maybe onto another path).
unmangled=$("$nm" -A "${m7[@]}" "${u8[@]}" "${y8[@]}" | awk '$NF ~ /^vyx/')
if [ -n "$unmangled" ]; then
  echo "FAILED: path objects refer to unmangled vyx* symbols:"
  echo "$unmangled"
  fail=1
fi

count=$(mnemonics "${m7[@]}" "${u8[@]}" "${y8[@]}" | wc -l)
echo "audited $count path instructions"
exit $fail
