#!/usr/bin/env bash
# Fails when README.md or a page of docs/ names something that is not there:
# a repository path in backticks or a link (and a link's #heading), a
# program built as build/NAME, a CTest test or a GoogleTest test, a
# quorvel-batch option, a function or type of the code (a camelCase name,
# or Type::member), or a package or zip whose version is not the
# project's. A stale name in the docs sends a newcomer nowhere.
#
# docs_test.sh SOURCE_DIR TARGETS_FILE [--expect-stale FILE...]
# TARGETS_FILE lists the build's target names, one a line. With
# --expect-stale, each FILE must be refused on its own (the check's own test).
set -u
source_dir=$1
targets_file=$2
shift 2
expect_stale=0
if [ "${1:-}" = --expect-stale ]; then
  expect_stale=1
  shift
fi
cd "$source_dir" || exit 1
version=$(sed -n 's/^project(Quorvel VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || { echo "FAIL: no project version in CMakeLists.txt"; exit 1; }

# Options of other tools that the pages name beside quorvel-batch's.
foreign_options=" --bind-to --map-by --hostfile --cpu-bind --signal --screen "
# Folders the build makes in build/ beside the programs.
build_folders=" bullet-profile "
# Files the program makes at run time under assets/, named by the pages.
runtime_files=" assets/settings.txt assets/gsettings.txt "

# The lower-case, punctuation-less anchor a heading gets.
slug() {
  printf '%s' "$1" | tr 'A-Z' 'a-z' | sed 's/[^a-z0-9 _-]//g; s/ /-/g'
}

faults=0
say() {
  echo "FAIL: $page: $*"
  faults=$((faults + 1))
}

check_path() {
  local path=${1#./}
  path=${path%/}
  case " $runtime_files " in *" $path "*) return ;; esac
  # A glob or a placeholder names a family of files: one must be there.
  if [[ $path == *'*'* ]]; then
    compgen -G "$path" > /dev/null || say "no file matches '$path'"
    return
  fi
  [ -e "$path" ] || say "no such file or folder '$path'"
}

check_program() {
  local name=${1%.exe}
  # A program this build leaves out (no Open MPI here, the system's Bullet
  # in a sanitizer build) is still a program of the build files.
  grep -qxF -- "$name" "$targets_file" && return
  grep -qF "add_executable($name " CMakeLists.txt && return
  [[ $name == quorvel-bullet-check-* ]] &&
    grep -qF "quorvel_bullet_check_twin(${name#quorvel-bullet-check-} " CMakeLists.txt && return
  say "no program or target '$name' is built"
}

check_option() {
  local name=${1%%=*}
  case "$foreign_options" in *" $name "*) return ;; esac
  grep -rqF -- "\"$name\"" src || say "quorvel-batch has no option '$name'"
}

# A function or a type of the code, as the architecture page names them:
# each part of Type::member must be a word of the sources.
check_symbol() {
  local part
  for part in ${1//::/ }; do
    grep -rqw -- "$part" src tools || { say "no function or type '$1' in src/ or tools/"; return; }
  done
}

check_gtest() {
  local suite=${1%%.*} name=${1#*.}
  grep -qE "TEST(_F|_P)?\\($suite, *$name\\)" tests/*.cpp || say "no GoogleTest test '$1'"
}

check_ctest() {
  local name=$1
  grep -qE "NAME $name( |\$)" tests/CMakeLists.txt && return
  [ -e "tests/$name.cpp" ] || [ -e "tests/${name#e2e_}.sh" ] ||
    [ -e "tests/e2e/${name#e2e_}.sh" ] || say "no CTest test '$name'"
}

# One code span or one line of a code block: SPAN is checked word by word.
check_span() {
  local span=$1 word batch=0
  [[ $span == *quorvel-batch* || $span == --* ]] && batch=1
  for word in $span; do
    word=${word#[\(\"\'\[]}
    word=${word%[\)\"\',.:;\]]}
    word=${word#./}
    case "$word" in
      quorvel_*_amd64.deb | quorvel-*-win64*)
        [[ $word == quorvel[_-]"$version"[_-]* ]] || say "'$word' is not version $version's" ;;
      build/?*)
        word=${word#build/}
        word=${word%%/*}
        case " $build_folders " in *" $word "*) ;; *) check_program "$word" ;; esac ;;
      src/* | docs/* | scripts/* | packaging/* | tests/* | tools/* | cmake/* | fuzz/* | \
        assets/* | .ci/* | CMakeLists.txt | CMakePresets.json)
        check_path "$word" ;;
      quorvel | quorvel-* | quorvel.exe)
        [[ $word == *[0-9]* ]] || check_program "$word" ;;
      --[a-z]*)
        [ "$batch" = 1 ] && check_option "$word" ;;
      [A-Z]*.[A-Z]*)
        [[ $word =~ ^[A-Z][A-Za-z0-9]*\.[A-Z][A-Za-z0-9_]*$ ]] && check_gtest "$word" ;;
      *_test)
        [[ $word =~ ^[a-z0-9_]+_test$ ]] && check_ctest "$word" ;;
      *[a-z][A-Z]*)
        [[ $word =~ ^[A-Za-z][a-z0-9]*[A-Z][A-Za-z0-9]*(::[A-Za-z][A-Za-z0-9]*)?$ ]] &&
          check_symbol "$word" ;;
    esac
  done
}

check_link() {
  local target=$1 file anchor
  case "$target" in http://* | https://* | mailto:*) return ;; esac
  file=${target%%#*}
  anchor=
  [[ $target == *'#'* ]] && anchor=${target#*#}
  if [ -z "$file" ]; then
    file=$page
  else
    file=$(dirname "$page")/$file
    [ -e "$file" ] || { say "link to '$target': no such file"; return; }
  fi
  if [ -n "$anchor" ]; then
    local heading found=0
    while IFS= read -r heading; do
      [ "$(slug "${heading#\#* }")" = "$anchor" ] && found=1
    done < <(grep -E '^#{1,6} ' "$file")
    [ "$found" = 1 ] || say "link to '$target': no such heading"
  fi
}

check_page() {
  page=$1
  local line fenced=0 prose=
  while IFS= read -r line; do
    if [[ $line == '```'* ]]; then
      fenced=$((1 - fenced))
      continue
    fi
    if [ "$fenced" = 1 ]; then
      line=${line#\$ }
      case "$line" in
        build/* | scripts/* | mpirun* | srun* | quorvel*) check_span "$line" ;;
      esac
    else
      prose+="$line "
    fi
  done < "$page"
  # Spans and links may run over a line end: the prose is read as one line.
  local span
  while IFS= read -r span; do
    check_span "${span//\`/}"
  done < <(grep -o '`[^`]*`' <<< "$prose")
  local link
  while IFS= read -r link; do
    link=${link#](}
    check_link "${link%)}"
  done < <(grep -o '](\([^)]*\))' <<< "$prose")
}

if [ "$expect_stale" = 1 ]; then
  missed=0
  for page in "$@"; do
    faults=0
    check_page "$page" > /dev/null
    [ "$faults" -gt 0 ] || { echo "FAIL: $page names something stale, and it passed"; missed=1; }
  done
  [ "$missed" = 0 ] && echo "every stale page was refused"
  exit "$missed"
fi

for page in README.md docs/*.md; do
  check_page "$page"
done
if [ "$faults" -gt 0 ]; then
  echo "$faults name(s) in README.md and docs/ that do not exist"
  exit 1
fi
echo "every name in README.md and docs/ exists"
