# Sourced by run.sh and test.sh. A tree copied elsewhere (another folder, another machine)
# brings its build folder along, whose CMakeCache.txt names the old source folder; CMake
# then refuses to configure. Such a cache, and CMake's own files beside it, are removed so
# the folder is configured afresh; everything else in it (the program's Data folder in
# build/Data above all) stays.
fresh_build_folder_if_moved() {
  local build=$1 cache="$1/CMakeCache.txt" made here
  [[ -f "$cache" ]] || return 0
  made=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$cache")
  here=$(pwd -P)
  if [[ -n "$made" && "$(cd "$made" 2>/dev/null && pwd -P)" == "$here" ]]; then
    return 0
  fi
  echo "Folderul $build a fost configurat pentru ${made:-alt folder}; il configurez din nou pentru $here." >&2
  rm -rf "$cache" "$build/CMakeFiles" "$build/build.ninja" "$build/.ninja_deps" "$build/.ninja_log" \
    "$build/cmake_install.cmake" "$build/CTestTestfile.cmake"
}
