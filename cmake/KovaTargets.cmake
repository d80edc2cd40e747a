# Helpers shared by every folder of the build.

set(KOVA_PYTHON /usr/bin/python3 CACHE FILEPATH "Python with Debian's onnx, numpy and Pillow, for test fixtures")

# A shared library that exports only what KOVA_API marks; the static
# libraries linked into it stay hidden.
function(kova_add_shared_library name)
  add_library(${name} SHARED ${ARGN})
  target_link_options(${name} PRIVATE -Wl,--exclude-libs,ALL -Wl,--no-undefined)
endfunction()

# A GoogleTest executable whose cases are registered one by one with ctest.
#   kova_add_test(name SOURCES ... LIBRARIES ... [PROPERTIES ...])
function(kova_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES;PROPERTIES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300 ${ARG_PROPERTIES})
endfunction()

# Runs a fixture generator script once per build: `python script outdir`.
# Creates target <name> and sets <name>_DIR in the caller's scope.
function(kova_add_fixtures name script)
  set(outdir ${CMAKE_CURRENT_BINARY_DIR}/${name})
  set(stamp ${outdir}/.stamp)
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${outdir}
    COMMAND ${KOVA_PYTHON} ${script} ${outdir}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${script} ${ARGN}
    COMMENT "Generating fixtures ${name}"
    VERBATIM)
  add_custom_target(${name} ALL DEPENDS ${stamp})
  set(${name}_DIR ${outdir} PARENT_SCOPE)
endfunction()

# A test that the shared library exports exactly the named functions.
function(kova_add_export_test target)
  add_test(NAME ${target}_exports
    COMMAND ${CMAKE_SOURCE_DIR}/cmake/check_exports.sh $<TARGET_FILE:${target}> ${ARGN})
endfunction()
