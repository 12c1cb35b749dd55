# Our own code is built with warnings on; third-party code is not touched. Warnings become
# errors only when a developer or CI asks (VARNEL_WERROR=ON), so that a packager's build with
# another compiler or optimisation level never fails on a new warning.
option(VARNEL_WERROR "Treat warnings in Varnel's own code as errors" OFF)
function(varnel_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  # GCC 12 at -O3 reports overlapping copies inside inlined std::string concatenation that
  # cannot happen (a known false positive of its -Wrestrict), so that one stays off.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-restrict)
  endif()
  if(VARNEL_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# varnel_library(<name> SOURCES ... [DEPS ...]): one static library per subsystem.
function(varnel_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  varnel_warnings(${name})
endfunction()

# varnel_test(<name> SOURCES ... [DEPS ...] [LABELS ...]): a GoogleTest binary registered with CTest.
function(varnel_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  varnel_warnings(${name})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${ARG_LABELS}")
endfunction()
