# Sourced by the scripts that build: configure_build KIND configures the
# build directory of that kind of build and sets BUILD_DIR to it.
#   run    build/ (or $VELMORA_BUILD_DIR): the programs alone, which need
#          only what setup.sh run installs
#   plain  the same directory with every test and the benchmarks
#   asan   build-asan/: unit and end-to-end tests under AddressSanitizer
#          and UndefinedBehaviorSanitizer, where any report fails
#   fuzz   build-fuzz/: the command-line fuzzer, with clang and libFuzzer
#   bench  build-bench/: the benchmarks, optimised, no tests
#   windows  build-windows/: velmora.scr, cross-built with MinGW-w64 on
#          Allegro built from source (fetched into build-windows/source)
configure_build() {
  local flags
  case $1 in
    run) BUILD_DIR=${VELMORA_BUILD_DIR:-build}; flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF -DVELMORA_BENCH=OFF) ;;
    plain) BUILD_DIR=${VELMORA_BUILD_DIR:-build}; flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON -DVELMORA_BENCH=ON) ;;
    asan) BUILD_DIR=build-asan; flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_SANITIZE=ON -DBUILD_TESTING=ON -DVELMORA_BENCH=OFF) ;;
    fuzz) BUILD_DIR=build-fuzz; flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DVELMORA_FUZZ=ON -DBUILD_TESTING=ON -DVELMORA_BENCH=OFF) ;;
    bench) BUILD_DIR=build-bench; flags=(-DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DVELMORA_BENCH=ON) ;;
    windows)
      BUILD_DIR=build-windows
      bash scripts/setup.sh allegro-source "$BUILD_DIR/source"
      flags=(-DCMAKE_TOOLCHAIN_FILE="$PWD/windows/mingw-w64-x86_64.cmake" -DCMAKE_BUILD_TYPE=Release
        -DVELMORA_ALLEGRO_TARBALL="$PWD/$BUILD_DIR/source/allegro4.4_4.4.3.1.orig.tar.gz")
      ;;
    *) echo "configure_build: no build of kind '$1'" >&2; return 1 ;;
  esac
  if [[ $1 != windows ]]; then
    # The Wayland target's protocols that come from no package of their own.
    bash scripts/setup.sh wlr-protocols "$BUILD_DIR/protocols"
    flags+=(-DVELMORA_WLR_PROTOCOLS="$PWD/$BUILD_DIR/protocols")
  fi
  cmake -S . -B "$BUILD_DIR" "${flags[@]}" >/dev/null
}
