# Test helpers shared by both builds.
#
#   hollox_add_gtest(<name> SOURCES <files...> [LIBS <libs...>] [TIMEOUT <seconds>])
#       A GoogleTest executable registered with CTest. The win32 build runs it under Wine through
#       CMAKE_CROSSCOMPILING_EMULATOR (scripts/wine-run), with one Wine prefix for the build tree.
#
#   hollox_add_fuzzer(<name> SOURCES <files...> [LIBS <libs...>])
#       A libFuzzer executable (HOLLOX_FUZZ builds only), registered with CTest as a bounded run of
#       HOLLOX_FUZZ_SECONDS on a corpus under the build tree.

include_guard(GLOBAL)

# Under Wine every socket call goes through the Wine server, so the game's screen-heavy tests run
# many times slower there than natively.
if(WIN32)
  set(hollox_default_timeout 1200)
else()
  set(hollox_default_timeout 300)
endif()
set(HOLLOX_TEST_TIMEOUT ${hollox_default_timeout} CACHE STRING "Default CTest time-out of one test executable, in seconds")
set(HOLLOX_WINEPREFIX "${CMAKE_BINARY_DIR}/wineprefix" CACHE PATH "Wine prefix the win32 tests run in")

if(HOLLOX_TESTS)
  if(HOLLOX_OS STREQUAL "win32")
    # Debian ships GoogleTest built for the host only; build it once here from its sources, static,
    # with the static C runtime the rest of the Windows build uses.
    set(HOLLOX_GTEST_SOURCE_DIR "/usr/src/googletest" CACHE PATH "GoogleTest sources for the win32 build")
    if(NOT EXISTS "${HOLLOX_GTEST_SOURCE_DIR}/CMakeLists.txt")
      message(FATAL_ERROR "GoogleTest sources not found in ${HOLLOX_GTEST_SOURCE_DIR} (run scripts/setup)")
    endif()
    set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_SHARED_LIBS OFF)
    add_subdirectory("${HOLLOX_GTEST_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL SYSTEM)
    # GoogleTest's own sources are not ours to keep warning-free.
    foreach(t IN ITEMS gtest gtest_main gmock gmock_main)
      set_target_properties(${t} PROPERTIES COMPILE_WARNING_AS_ERROR OFF)
      target_compile_options(${t} PRIVATE -w)
    endforeach()
  else()
    find_package(GTest REQUIRED)
  endif()
endif()

function(hollox_add_gtest name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "TIMEOUT" "SOURCES;LIBS")
  if(NOT arg_SOURCES)
    message(FATAL_ERROR "hollox_add_gtest(${name}): no SOURCES")
  endif()
  if(NOT arg_TIMEOUT)
    set(arg_TIMEOUT ${HOLLOX_TEST_TIMEOUT})
  endif()

  add_executable(${name} ${arg_SOURCES})
  target_link_libraries(${name} PRIVATE ${arg_LIBS} GTest::gmock GTest::gtest_main)

  # add_test with a target name puts the emulator in front on a cross build.
  add_test(NAME ${name} COMMAND ${name} --gtest_color=no)
  set_tests_properties(${name} PROPERTIES TIMEOUT ${arg_TIMEOUT})
  if(HOLLOX_OS STREQUAL "win32")
    set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT "HOLLOX_WINEPREFIX=${HOLLOX_WINEPREFIX}")
  endif()
endfunction()

if(HOLLOX_FUZZ)
  set(HOLLOX_FUZZ_SECONDS 8 CACHE STRING "How long CTest runs each fuzzer, in seconds")
endif()

function(hollox_add_fuzzer name)
  if(NOT HOLLOX_FUZZ)
    message(FATAL_ERROR "hollox_add_fuzzer(${name}) needs HOLLOX_FUZZ=ON")
  endif()
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;LIBS")
  if(NOT arg_SOURCES)
    message(FATAL_ERROR "hollox_add_fuzzer(${name}): no SOURCES")
  endif()

  add_executable(${name} ${arg_SOURCES})
  target_link_libraries(${name} PRIVATE ${arg_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)

  # libFuzzer adds what it finds to the first corpus directory and only reads the rest, so checked-in
  # seeds (corpus/<name> beside the fuzzer's first source) stay untouched.
  set(corpus "${CMAKE_BINARY_DIR}/fuzz-corpus/${name}")
  set(artifacts "${CMAKE_BINARY_DIR}/fuzz-artifacts/${name}")
  file(MAKE_DIRECTORY "${corpus}" "${artifacts}")
  set(dirs "${corpus}")
  list(GET arg_SOURCES 0 first)
  get_filename_component(first "${first}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  get_filename_component(srcdir "${first}" DIRECTORY)
  if(IS_DIRECTORY "${srcdir}/corpus/${name}")
    list(APPEND dirs "${srcdir}/corpus/${name}")
  endif()
  add_test(NAME ${name}
           COMMAND ${name} -max_total_time=${HOLLOX_FUZZ_SECONDS} -timeout=10 -rss_limit_mb=2048
                   -print_final_stats=1 -artifact_prefix=${artifacts}/ ${dirs})
  math(EXPR limit "${HOLLOX_FUZZ_SECONDS} + 120")
  set_tests_properties(${name} PROPERTIES TIMEOUT ${limit} LABELS fuzz)
endfunction()
