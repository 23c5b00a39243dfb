# Instrumented builds, each in a build folder of its own (scripts/test.sh --sanitize,
# scripts/test.sh --tsan). Everything the project compiles gets the
# flags; the system's libraries stay as Debian ships them.

set(SLABKIT_SANITIZE "" CACHE STRING
  "Sanitizers for every target, as -fsanitize takes them: address,undefined or thread; empty for none")

if(SLABKIT_SANITIZE)
  # A finding ends the process, so a test or a fuzz run cannot pass over it.
  add_compile_options(-fsanitize=${SLABKIT_SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${SLABKIT_SANITIZE})
endif()

