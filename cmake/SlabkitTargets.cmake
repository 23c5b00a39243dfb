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

# Every test carries labels saying what it needs, so a developer can run a fast subset:
#   unit       nothing outside the test program (and its helper programs): seconds
#   simulator  the tablet simulator's fake adb (tools/simulator)
#   network    an HTTP server on loopback (Python's or nginx)
#   window     the Qt window classes or the window program (offscreen)
# `ctest -L unit` runs the fast subset; `-LE` leaves a label out.

# slabkit_test(NAME SOURCES... DEPS ... [QT] LABEL label [UNIT|SIMULATOR|NETWORK|WINDOW suite...])
# One GoogleTest executable; its cases are registered with CTest one by one, labelled
# LABEL, except the GoogleTest suites named under a label keyword, which carry the
# labels they are named under instead (a suite may be named under several).
# QT tests run on the offscreen platform, so no display is needed.
function(slabkit_test name)
  set(label_keywords UNIT SIMULATOR NETWORK WINDOW)
  cmake_parse_arguments(ARG "QT" "LABEL" "SOURCES;DEPS;${label_keywords}" ${ARGN})
  if(NOT ARG_LABEL)
    message(FATAL_ERROR "slabkit_test(${name}): LABEL is missing")
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    SLABKIT_SOURCE_DIR="${CMAKE_SOURCE_DIR}" SLABKIT_BIN_DIR="${SLABKIT_BIN_DIR}")
  slabkit_warnings(${name})
  set(environment "SLABKIT_TRACE=")
  if(ARG_QT)
    list(APPEND environment "QT_QPA_PLATFORM=offscreen")
  endif()

  # Group the named suites by the labels they carry: one discovery per group, filtered
  # to its suites, and one for everything else.
  set(named)
  set(groups)
  foreach(keyword ${label_keywords})
    string(TOLOWER ${keyword} label)
    foreach(suite ${ARG_${keyword}})
      list(APPEND labels_of_${suite} ${label})
      list(APPEND named ${suite})
    endforeach()
  endforeach()
  if(named)
    list(REMOVE_DUPLICATES named)
  endif()
  foreach(suite ${named})
    string(JOIN "_" group ${labels_of_${suite}})
    list(APPEND groups ${group})
    list(APPEND filter_of_${group} "${suite}.*")
    set(labels_of_group_${group} ${labels_of_${suite}})
  endforeach()
  if(groups)
    list(REMOVE_DUPLICATES groups)
  endif()

  # The discovered tests' properties are set by a script CTest reads after the
  # discovered lists (list values cannot pass through gtest_discover_tests' PROPERTIES).
  set(script "")
  foreach(group ${groups})
    string(JOIN ":" filter ${filter_of_${group}})
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 30
      TEST_FILTER "${filter}" TEST_LIST ${name}_${group}_TESTS)
    string(APPEND script "if(${name}_${group}_TESTS)\n"
      "  set_tests_properties(\${${name}_${group}_TESTS} PROPERTIES\n"
      "    LABELS \"${labels_of_group_${group}}\" ENVIRONMENT \"${environment}\" TIMEOUT 300)\nendif()\n")
  endforeach()
  set(filter "")
  if(named)
    list(TRANSFORM named APPEND ".*")
    string(JOIN ":" filter ${named})
    set(filter "-${filter}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 30
    TEST_FILTER "${filter}" TEST_LIST ${name}_TESTS)
  string(APPEND script "if(${name}_TESTS)\n"
    "  set_tests_properties(\${${name}_TESTS} PROPERTIES\n"
    "    LABELS \"${ARG_LABEL}\" ENVIRONMENT \"${environment}\" TIMEOUT 300)\nendif()\n")
  set(script_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake)
  file(GENERATE OUTPUT ${script_file} CONTENT "${script}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script_file})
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

# slabkit_glob_tests(NAME [QT] LABEL label [UNIT|SIMULATOR|NETWORK|WINDOW suite...] DEPS ...)
# One test executable from every *_test.cpp in the calling folder (see slabkit_test).
function(slabkit_glob_tests name)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(sources)
    slabkit_test(${name} SOURCES ${sources} ${ARGN})
  endif()
endfunction()
