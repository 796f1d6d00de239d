#!/usr/bin/env bash
# Set up, build and start the main program from its program folder.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$here/scripts/setup.sh"
exec "$here/build/app/mervo病例管理系统"
