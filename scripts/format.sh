#!/usr/bin/env bash
# Formats C++ sources with the repository's .clang-format: the files named,
# or else every C++ file changed against HEAD (staged, unstaged, untracked).
# Only C++ sources are ever handed over: clang-format takes any other file
# (Markdown, CMake, scripts) for C++ and garbles it.
set -euo pipefail
cd "$(git rev-parse --show-toplevel)"

if [ $# -gt 0 ]; then
  candidates=("$@")
else
  mapfile -t candidates < <({
    git diff --name-only HEAD --diff-filter=d
    git ls-files --others --exclude-standard
  } | sort -u)
fi

sources=()
for f in "${candidates[@]}"; do
  case "$f" in
    *.h | *.hpp | *.cpp | *.cc)
      if [ -f "$f" ]; then sources+=("$f"); fi
      ;;
    *) ;;
  esac
done

if [ ${#sources[@]} -eq 0 ]; then
  exit 0
fi
clang-format -i "${sources[@]}"
