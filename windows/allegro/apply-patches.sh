#!/bin/sh
# Applies each patch named to the tree in the current directory, once: a
# patch that is in already (the step run again) is skipped.
for p; do
  patch -p1 -R -s -f --dry-run -i "$p" >/dev/null 2>&1 || patch -p1 -s -f -i "$p" || exit 1
done
