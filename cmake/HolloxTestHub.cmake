# Tests against the test Score Hub (tools/testhub).
#
#   One throw-away test CA per build tree, ${CMAKE_BINARY_DIR}/testhub-ca, made by the CTest fixture
#   testhub_ca (tests testhub_ca_setup and testhub_ca_cleanup). The setup also starts one shared
#   background hub (state ${CMAKE_BINARY_DIR}/testhub-shared) for in-process tests that cannot start a
#   hub themselves; its URL is in ${CMAKE_BINARY_DIR}/testhub-shared/url. On the win32 tree the setup
#   installs the CA into the host's certificate store, the only one WinHTTP trusts under Wine, and the
#   cleanup takes it out again. The cleanup stops the shared hub, which also ends by itself after two
#   hours so that a killed test run leaves nothing behind.
#
#   hollox_add_pytest(NAME <name> SCRIPT <file.py> [ARGS <args...>] [TIMEOUT <seconds>])
#       A Python unittest script, run as
#         python3 <file.py> --repo <source dir> --build <build dir> --ca <ca dir> <args...>
#       with tools/testhub on PYTHONPATH (import hubfixture), the CA fixture, and HOLLOX_WINEPREFIX
#       on the win32 tree.
#
#   hollox_use_testhub_ca(<test>)
#       Gives an existing test the fixture and HOLLOX_TEST_CA, HOLLOX_TEST_HUB_URL_FILE and, on Linux,
#       SSL_CERT_FILE=<ca dir>/ca.pem.
#
#   hollox_use_hollox_hub(<test>)
#       Makes the hubs a hollox_add_pytest script starts HOLLOX-HUB (the real Score Hub, Linux) instead
#       of the test hub: HOLLOX_TEST_HUB_SERVER names the program. Cases that need a test hub switch
#       are skipped (tools/testhub/holloxhub.py).
#
#   HOLLOX_HUB_PROGRAM, hollox_hollox_hub_program(<var>)
#       The program those tests run: the native tree's own target; on the win32 tree, which cannot
#       build it, the cache variable HOLLOX_HUB_PROGRAM, by default the native preset's
#       build/native/hubserver/HOLLOX-HUB of the same checkout. When that is missing at configure
#       time the win32 tree says so and leaves the suites against HOLLOX-HUB out.
#
#   hollox_add_hollox_hub_program_test(NAME <name> TARGET <test program> [TIMEOUT <s>] [ARGS <args...>])
#       A GoogleTest program that reads its hub from HOLLOX_TEST_HUB_URL_FILE (test_chat_door32), run
#       against a HOLLOX-HUB of its own instead of the shared test hub.
#
#   HOLLOX_HUB_STORES, hollox_use_hub_store(<test> <store>)
#       The stores HOLLOX-HUB's suites run on: "sqlite", and "postgresql" where PostgreSQL is
#       installed (native tree only). hollox_use_hub_store puts HOLLOX-HUB on that store
#       (HOLLOX_TEST_HUB_STORE); each test process then starts a throw-away PostgreSQL server of its
#       own (tools/testhub/pgserver.py).
#       hollox_hub_store_test_name(<var> <base> <store>) names the registration: <base> on SQLite,
#       <base>_postgresql on PostgreSQL; hollox_add_hollox_hub_pytest registers a script on each.

include_guard(GLOBAL)

# A cache variable, so every directory sees it whichever included this file first.
find_program(HOLLOX_PYTHON3 NAMES python3 REQUIRED)

# Paths are derived in each function: a variable set here would only be seen by the directory that
# happened to include this file first.
function(_hollox_testhub_paths)
  set(HOLLOX_TESTHUB_CA "${CMAKE_BINARY_DIR}/testhub-ca" PARENT_SCOPE)
  set(HOLLOX_TESTHUB_SHARED "${CMAKE_BINARY_DIR}/testhub-shared" PARENT_SCOPE)
  set(HOLLOX_TESTHUB_DIR "${PROJECT_SOURCE_DIR}/tools/testhub" PARENT_SCOPE)
endfunction()

function(_hollox_testhub_fixture)
  _hollox_testhub_paths()
  set(fixture "${HOLLOX_TESTHUB_DIR}/hubfixture.py" --ca "${HOLLOX_TESTHUB_CA}" --shared "${HOLLOX_TESTHUB_SHARED}")
  if(HOLLOX_OS STREQUAL "win32")
    list(APPEND fixture --install)
  endif()
  add_test(NAME testhub_ca_setup COMMAND ${HOLLOX_PYTHON3} ${fixture} setup)
  add_test(NAME testhub_ca_cleanup COMMAND ${HOLLOX_PYTHON3} ${fixture} cleanup)
  set_tests_properties(testhub_ca_setup PROPERTIES FIXTURES_SETUP testhub_ca TIMEOUT 120)
  set_tests_properties(testhub_ca_cleanup PROPERTIES FIXTURES_CLEANUP testhub_ca TIMEOUT 120)
endfunction()
_hollox_testhub_fixture()

function(_hollox_testhub_environment test)
  _hollox_testhub_paths()
  set(env "HOLLOX_TEST_CA=${HOLLOX_TESTHUB_CA}" "HOLLOX_TEST_HUB_URL_FILE=${HOLLOX_TESTHUB_SHARED}/url")
  if(HOLLOX_OS STREQUAL "win32")
    list(APPEND env "HOLLOX_WINEPREFIX=${HOLLOX_WINEPREFIX}")
  else()
    list(APPEND env "SSL_CERT_FILE=${HOLLOX_TESTHUB_CA}/ca.pem")
  endif()
  set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT ${env})
  set_property(TEST ${test} APPEND PROPERTY FIXTURES_REQUIRED testhub_ca)
endfunction()

function(hollox_use_testhub_ca test)
  _hollox_testhub_environment(${test})
endfunction()

function(hollox_add_pytest)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "NAME;SCRIPT;TIMEOUT" "ARGS")
  if(NOT arg_NAME OR NOT arg_SCRIPT)
    message(FATAL_ERROR "hollox_add_pytest: NAME and SCRIPT are required")
  endif()
  if(NOT arg_TIMEOUT)
    set(arg_TIMEOUT ${HOLLOX_TEST_TIMEOUT})
  endif()
  _hollox_testhub_paths()
  get_filename_component(script "${arg_SCRIPT}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  add_test(NAME ${arg_NAME}
           COMMAND ${HOLLOX_PYTHON3} "${script}" --repo "${PROJECT_SOURCE_DIR}" --build "${CMAKE_BINARY_DIR}"
                   --ca "${HOLLOX_TESTHUB_CA}" ${arg_ARGS})
  set_tests_properties(${arg_NAME} PROPERTIES TIMEOUT ${arg_TIMEOUT}
                       ENVIRONMENT "PYTHONPATH=${HOLLOX_TESTHUB_DIR};PYTHONDONTWRITEBYTECODE=1")
  _hollox_testhub_environment(${arg_NAME})
endfunction()

# The win32 tree cannot build HOLLOX-HUB, so its suites against the real hub use the native tree's.
# Empty (the default) means build/native/hubserver/HOLLOX-HUB of this checkout, which
# scripts/run-tests builds before it configures win32.
if(HOLLOX_OS STREQUAL "win32")
  set(HOLLOX_HUB_PROGRAM "" CACHE FILEPATH
      "HOLLOX-HUB (a Linux program) for the Windows programs' suites; empty: the native build's")
endif()

# hollox_hollox_hub_program(<var>): HOLLOX-HUB as a test's command may name it, or empty when this
# tree has none. On win32 a missing program is said once at configure time, and the suites against
# HOLLOX-HUB are then left out: configure again once the native build has made it.
function(hollox_hollox_hub_program var)
  if(TARGET HOLLOX-HUB)
    set(${var} "$<TARGET_FILE:HOLLOX-HUB>" PARENT_SCOPE)
    return()
  endif()
  set(${var} "" PARENT_SCOPE)
  if(NOT HOLLOX_OS STREQUAL "win32")
    return()
  endif()
  set(program "${HOLLOX_HUB_PROGRAM}")
  if(program STREQUAL "")
    set(program "${PROJECT_SOURCE_DIR}/build/native/hubserver/HOLLOX-HUB")
  endif()
  if(NOT EXISTS "${program}" OR IS_DIRECTORY "${program}")
    get_property(said GLOBAL PROPERTY HOLLOX_HUB_PROGRAM_MISSING_SAID)
    if(NOT said)
      message(STATUS "HOLLOX-HUB not found at ${program}: the Windows programs' suites against it "
                     "(*_hollox_hub) are left out. Build the native preset (or set HOLLOX_HUB_PROGRAM) "
                     "and configure win32 again.")
      set_property(GLOBAL PROPERTY HOLLOX_HUB_PROGRAM_MISSING_SAID TRUE)
    endif()
    return()
  endif()
  set(${var} "${program}" PARENT_SCOPE)
endfunction()

# Ends the calling function (a macro's return does) when the tree has no HOLLOX-HUB.
macro(_hollox_return_without_hollox_hub)
  hollox_hollox_hub_program(_hollox_hub_program)
  if(_hollox_hub_program STREQUAL "")
    return()
  endif()
endmacro()

function(hollox_use_hollox_hub test)
  hollox_hollox_hub_program(program)
  if(program STREQUAL "")
    message(FATAL_ERROR "hollox_use_hollox_hub(${test}): this tree has no HOLLOX-HUB")
  endif()
  set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT "HOLLOX_TEST_HUB_SERVER=${program}")
endfunction()

# PostgreSQL's server programs (Debian's postgresql package), for the runs on the PostgreSQL store.
find_program(HOLLOX_PG_INITDB initdb PATHS /usr/lib/postgresql/17/bin /usr/lib/postgresql/16/bin /usr/lib/postgresql/15/bin
             NO_DEFAULT_PATH)
# A cache entry, so every directory sees it whichever included this file first. Under Wine the
# clients see the same hub whichever store it is on, so the win32 tree runs its suites on SQLite only.
if(HOLLOX_PG_INITDB AND NOT HOLLOX_OS STREQUAL "win32")
  set(HOLLOX_HUB_STORES "sqlite;postgresql" CACHE INTERNAL "")
else()
  set(HOLLOX_HUB_STORES "sqlite" CACHE INTERNAL "")
endif()

function(hollox_use_hub_store test store)
  if(store STREQUAL "postgresql")
    set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT "HOLLOX_TEST_HUB_STORE=postgresql")
  endif()
endfunction()

# The registration name of a suite on a store: base on SQLite, base_postgresql on PostgreSQL.
function(hollox_hub_store_test_name var base store)
  if(store STREQUAL "sqlite")
    set(${var} ${base} PARENT_SCOPE)
  else()
    set(${var} ${base}_${store} PARENT_SCOPE)
  endif()
endfunction()

# A hollox_add_pytest script against HOLLOX-HUB once per store, as NAME and NAME_postgresql.
#   hollox_add_hollox_hub_pytest(NAME <base> SCRIPT <file.py> [ARGS <args...>] [TIMEOUT <s>] [RESOURCE_LOCK <lock>])
# Nothing is added when the tree has no HOLLOX-HUB (see hollox_hollox_hub_program).
function(hollox_add_hollox_hub_pytest)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "NAME;SCRIPT;TIMEOUT;RESOURCE_LOCK" "ARGS")
  _hollox_return_without_hollox_hub()
  foreach(store IN LISTS HOLLOX_HUB_STORES)
    hollox_hub_store_test_name(name ${arg_NAME} ${store})
    hollox_add_pytest(NAME ${name} SCRIPT "${arg_SCRIPT}" ARGS ${arg_ARGS} TIMEOUT ${arg_TIMEOUT})
    hollox_use_hollox_hub(${name})
    hollox_use_hub_store(${name} ${store})
    if(arg_RESOURCE_LOCK)
      set_tests_properties(${name} PROPERTIES RESOURCE_LOCK ${arg_RESOURCE_LOCK})
    endif()
  endforeach()
endfunction()

# A GoogleTest program of the win32 tree that takes its hub from HOLLOX_TEST_HUB_URL_FILE, run
# against HOLLOX-HUB instead of the shared test hub (tests/win32e2e/with_hollox_hub.py, which also
# enters the BBSes the test registers). Nothing is added when the tree has no HOLLOX-HUB.
#   hollox_add_hollox_hub_program_test(NAME <name> TARGET <test program> [TIMEOUT <s>] [ARGS <args...>])
function(hollox_add_hollox_hub_program_test)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "NAME;TARGET;TIMEOUT" "ARGS")
  _hollox_return_without_hollox_hub()
  if(NOT arg_TIMEOUT)
    set(arg_TIMEOUT ${HOLLOX_TEST_TIMEOUT})
  endif()
  _hollox_testhub_paths()
  add_test(NAME ${arg_NAME}
           COMMAND ${HOLLOX_PYTHON3} "${PROJECT_SOURCE_DIR}/tests/win32e2e/with_hollox_hub.py"
                   --ca "${HOLLOX_TESTHUB_CA}" -- ${CMAKE_CROSSCOMPILING_EMULATOR} "$<TARGET_FILE:${arg_TARGET}>"
                   --gtest_color=no ${arg_ARGS})
  set_tests_properties(${arg_NAME} PROPERTIES TIMEOUT ${arg_TIMEOUT} ENVIRONMENT "PYTHONDONTWRITEBYTECODE=1")
  _hollox_testhub_environment(${arg_NAME})
  hollox_use_hollox_hub(${arg_NAME})
endfunction()
