#!/bin/sh
# Records the command line's JSON of every real file as the reference that
# RealDataJson.EveryDocumentIsTheOneRecorded compares with: after a change that means to change
# the documents, run it and look at the diff before committing it.
#   tests/cli/data/record_real_json.sh BUILD_DIR
# Each file is named as it is inside the real-data folder, so the documents do not depend on
# where that folder is.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
tarnwick=$(cd "${1:?build folder}" && pwd)/cli/tarnwick
realdata=$here/../../../../shared/realdata
out=$here/real_json
cd "$realdata"
for file in *.mdf; do
  "$tarnwick" recover "$file" --json >"$out/$file.recover.json" 2>/dev/null || true
  "$tarnwick" recover "$file" --deleted --json >"$out/$file.deleted.json" 2>/dev/null || true
  "$tarnwick" pages "$file" --json >"$out/$file.pages.json" 2>/dev/null || true
done
