#!/usr/bin/env bash
# Checks that the executable exports the interpreter's host API for native modules.
#   check-exports.sh OBJDUMP EXE
set -u
table=$("$1" -p "$2") || { echo "cannot read $2"; exit 1; }
missing=0
for symbol in lua_pcall lua_newuserdata lua_xmove luaL_newstate luaL_checklstring luaL_register \
              luaopen_base luaopen_jit luaJIT_setmode luaJIT_version_2_0_0_beta9; do
  if ! grep -qE "\] $symbol\$" <<<"$table"; then
    echo "not exported: $symbol"
    missing=1
  fi
done
exit $missing
