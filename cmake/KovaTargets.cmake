# Helpers shared by every folder of the build.

set(KOVA_PYTHON /usr/bin/python3 CACHE FILEPATH "Python with Debian's onnx, numpy and Pillow, for test fixtures")

# A shared library that exports only what KOVA_API marks; the static
# libraries linked into it stay hidden.
function(kova_add_shared_library name)
  add_library(${name} SHARED ${ARGN})
  target_link_options(${name} PRIVATE -Wl,--exclude-libs,ALL -Wl,--no-undefined)
endfunction()

# The tests' own sources hold checks and references, never code under test
# (that comes from the libraries, built as they ship): they are compiled
# unoptimised, in half the time -O2 takes. In unity builds
# (CMAKE_UNITY_BUILD) they are batched like the libraries' sources, which
# saves the repeated template work of GoogleTest's checks, so the sources of
# one test program must not repeat each other's file-local names.
function(kova_compile_test_sources target)
  target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo,Release,MinSizeRel>:-O0>)
endfunction()

# A test that holds a simulated or virtual board puts ${KOVA_HOLDS_A_BOARD}
# among its PROPERTIES and takes one of the build's board slots: ctest runs no
# more such tests at once than the machine's memory holds boards (a board
# reserves about 2 GiB of windows, touched lazily; a test touches under 1 GiB,
# a sanitized one about twice that: 3 GiB a slot), and never more than its -j.
# The slots are written when the build is configured and ctest reads them
# from the build, so a plain `ctest -j N` keeps to them too.
set(KOVA_HOLDS_A_BOARD RESOURCE_GROUPS boards:1)
function(kova_write_board_slots)
  cmake_host_system_information(RESULT megabytes QUERY TOTAL_PHYSICAL_MEMORY)
  math(EXPR slots "${megabytes} / 3072")
  if(slots LESS 1)
    set(slots 1)
  endif()
  set(file ${PROJECT_BINARY_DIR}/board_slots.json)
  file(WRITE ${file}
    "{\"version\": {\"major\": 1, \"minor\": 0}, \"local\": [{\"boards\": [{\"id\": \"0\", \"slots\": ${slots}}]}]}\n")
  set(CTEST_RESOURCE_SPEC_FILE ${file} PARENT_SCOPE)
endfunction()

# The test framework's headers, parsed once per build instead of once per
# test source (GoogleTest and GoogleMock take about 2 s of each test
# source's compile), for the tests that name this target as their HEADERS.
# Made as a test executable is made (its code model, the tests' options and
# LIBRARIES' flags), or the compiler could not use them.
#   kova_add_test_headers(name [LIBRARIES ...])
function(kova_add_test_headers name)
  cmake_parse_arguments(ARG "" "" "LIBRARIES" ${ARGN})
  add_executable(${name} EXCLUDE_FROM_ALL ${PROJECT_SOURCE_DIR}/cmake/test_headers.cpp)
  target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} GTest::gtest GTest::gtest_main GTest::gmock)
  kova_compile_test_sources(${name})
  target_precompile_headers(${name} PRIVATE <gtest/gtest.h> <gmock/gmock.h>)
endfunction()

# A GoogleTest executable whose cases are registered one by one with ctest.
#   kova_add_test(name SOURCES ... LIBRARIES ... [INCLUDES ...] [FIXTURES fixtures...] [HEADERS target]
#                 [PROPERTIES ...])
# INCLUDES: private header folders of the library under test (its own tests
# may look inside; nothing else may).
# FIXTURES: targets of kova_add_fixtures, as for kova_use_fixtures.
# HEADERS: the kova_add_test_headers target whose headers the test reuses,
# kova_test_headers unless the test's libraries change how it is compiled.
# Tests labelled `stress`, `long` or `heavy` are left out of builds that never
# run them (KOVA_BUILD_LONG_TESTS off: the sanitizer jobs).
function(kova_add_test name)
  cmake_parse_arguments(ARG "" "HEADERS" "SOURCES;LIBRARIES;INCLUDES;FIXTURES;PROPERTIES" ${ARGN})
  cmake_parse_arguments(PROPERTY "" "LABELS" "" ${ARG_PROPERTIES})
  if(NOT KOVA_BUILD_LONG_TESTS AND PROPERTY_LABELS MATCHES "^(stress|long|heavy)$")
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  kova_compile_test_sources(${name})
  if(NOT ARG_HEADERS)
    set(ARG_HEADERS kova_test_headers)
  endif()
  target_precompile_headers(${name} REUSE_FROM ${ARG_HEADERS})
  target_include_directories(${name} PRIVATE ${ARG_INCLUDES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  kova_use_fixtures(${name} ${ARG_FIXTURES})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300 ${ARG_PROPERTIES})
endfunction()

# Helpers that several test executables share, compiled once. Users include
# its headers by name: the folders of its sources are on their include path.
# INCLUDES: private header folders of the library under test, passed on to
# the tests that use this helper.
#   kova_add_test_library(name SOURCES ... LIBRARIES ... [INCLUDES ...])
function(kova_add_test_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES;INCLUDES" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  kova_compile_test_sources(${name})
  set(folders)
  foreach(source ${ARG_SOURCES})
    get_filename_component(path ${source} ABSOLUTE)
    get_filename_component(folder ${path} DIRECTORY)
    list(APPEND folders ${folder})
  endforeach()
  list(REMOVE_DUPLICATES folders)
  target_include_directories(${name} PUBLIC ${folders} ${ARG_INCLUDES})
  target_link_libraries(${name} PUBLIC ${ARG_LIBRARIES} GTest::gtest)
endfunction()

# Runs a fixture generator script once per build: `python script outdir`
# (cmake/make_fixtures.sh, which shares them between the builds of a CI run).
# Further files the script reads (modules it imports) follow it. Creates
# target <name> and sets <name>_DIR in the caller's scope. The targets that
# use the fixtures see the folder as the string macro DEFINITION, by default
# the name in upper case.
#   kova_add_fixtures(name script [inputs...] [DEFINITION macro])
function(kova_add_fixtures name script)
  cmake_parse_arguments(ARG "" "DEFINITION" "" ${ARGN})
  set(outdir ${CMAKE_CURRENT_BINARY_DIR}/${name})
  set(stamp ${outdir}/.stamp)
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND ${PROJECT_SOURCE_DIR}/cmake/make_fixtures.sh ${KOVA_PYTHON} ${script} ${outdir} ${ARG_UNPARSED_ARGUMENTS}
    DEPENDS ${script} ${ARG_UNPARSED_ARGUMENTS} ${PROJECT_SOURCE_DIR}/cmake/make_fixtures.sh
    COMMENT "Generating fixtures ${name}"
    VERBATIM)
  add_custom_target(${name} ALL DEPENDS ${stamp})
  if(NOT ARG_DEFINITION)
    string(TOUPPER ${name} ARG_DEFINITION)
  endif()
  set_target_properties(${name} PROPERTIES KOVA_FIXTURES_DIR ${outdir} KOVA_FIXTURES_DEFINITION ${ARG_DEFINITION})
  set(${name}_DIR ${outdir} PARENT_SCOPE)
endfunction()

# Builds each fixtures target before `target` and hands `target` its folder.
#   kova_use_fixtures(target fixtures...)
function(kova_use_fixtures target)
  foreach(fixtures ${ARGN})
    if(NOT TARGET ${fixtures})
      message(FATAL_ERROR "${target}: no fixtures target ${fixtures} (kova_add_fixtures must come first)")
    endif()
    get_target_property(folder ${fixtures} KOVA_FIXTURES_DIR)
    get_target_property(definition ${fixtures} KOVA_FIXTURES_DEFINITION)
    add_dependencies(${target} ${fixtures})
    target_compile_definitions(${target} PRIVATE ${definition}="${folder}")
  endforeach()
endfunction()

# A test that the shared library exports exactly the named functions.
function(kova_add_export_test target)
  add_test(NAME ${target}_exports
    COMMAND ${CMAKE_SOURCE_DIR}/cmake/check_exports.sh $<TARGET_FILE:${target}> ${ARGN})
endfunction()
