# Shared settings for the project's own targets.

function(slabkit_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wno-unused-parameter)
endfunction()

# slabkit_core_library(NAME SOURCES... [DEPS ...])
# A static core library: plain C++ and C libraries, never Qt.
function(slabkit_core_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} Threads::Threads)
  slabkit_warnings(${name})
endfunction()

# slabkit_test(NAME SOURCES... DEPS ... [QT])
# One GoogleTest executable; its cases are registered with CTest one by one.
# QT tests run on the offscreen platform, so no display is needed.
function(slabkit_test name)
  cmake_parse_arguments(ARG "QT" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    SLABKIT_SOURCE_DIR="${CMAKE_SOURCE_DIR}" SLABKIT_BIN_DIR="${SLABKIT_BIN_DIR}")
  slabkit_warnings(${name})
  set(props ENVIRONMENT "SLABKIT_TRACE=")
  if(ARG_QT)
    set(props ENVIRONMENT "QT_QPA_PLATFORM=offscreen;SLABKIT_TRACE=")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 30
    PROPERTIES ${props} TIMEOUT 300)
endfunction()

# slabkit_glob_library(NAME DIR [DEPS ...])
# A core library made of every .cpp directly in DIR (relative to the calling folder).
# Until a folder has sources the library is an empty interface carrying its deps.
function(slabkit_glob_library name dir)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
  if(sources)
    slabkit_core_library(${name} SOURCES ${sources} DEPS ${ARG_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS} Threads::Threads)
  endif()
endfunction()

# slabkit_glob_tests(NAME [QT] DEPS ...)
# One test executable from every *_test.cpp in the calling folder.
function(slabkit_glob_tests name)
  cmake_parse_arguments(ARG "QT" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(sources)
    if(ARG_QT)
      slabkit_test(${name} QT SOURCES ${sources} DEPS ${ARG_DEPS})
    else()
      slabkit_test(${name} SOURCES ${sources} DEPS ${ARG_DEPS})
    endif()
  endif()
endfunction()
