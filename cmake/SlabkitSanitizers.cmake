# Instrumented builds, each in a build folder of its own (scripts/test.sh --sanitize,
# scripts/test.sh --tsan, scripts/fuzz.sh). Everything the project compiles gets the
# flags; the system's libraries stay as Debian ships them.

set(SLABKIT_SANITIZE "" CACHE STRING
  "Sanitizers for every target, as -fsanitize takes them: address,undefined or thread; empty for none")
option(SLABKIT_FUZZ "Build the libFuzzer targets of tests/fuzz (clang only)" OFF)

if(SLABKIT_SANITIZE)
  # A finding ends the process, so a test or a fuzz run cannot pass over it.
  add_compile_options(-fsanitize=${SLABKIT_SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${SLABKIT_SANITIZE})
endif()

if(SLABKIT_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "SLABKIT_FUZZ needs clang (CC=clang CXX=clang++); scripts/fuzz.sh sets it up")
  endif()
  # Coverage feedback for the fuzzer in every library; the fuzz targets alone link its
  # driver (-fsanitize=fuzzer), so the project's programs keep their own main.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
