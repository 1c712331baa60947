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
#   HOLLOX_HUB_STORES, hollox_use_hub_store(<test> <store>)
#       The stores HOLLOX-HUB's suites run on: "sqlite", and "postgresql" where PostgreSQL is
#       installed. hollox_use_hub_store puts HOLLOX-HUB on that store (HOLLOX_TEST_HUB_STORE); each
#       test process then starts a throw-away PostgreSQL server of its own (tools/testhub/pgserver.py).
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

function(hollox_use_hollox_hub test)
  set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT "HOLLOX_TEST_HUB_SERVER=$<TARGET_FILE:HOLLOX-HUB>")
endfunction()

# PostgreSQL's server programs (Debian's postgresql package), for the runs on the PostgreSQL store.
find_program(HOLLOX_PG_INITDB initdb PATHS /usr/lib/postgresql/17/bin /usr/lib/postgresql/16/bin /usr/lib/postgresql/15/bin
             NO_DEFAULT_PATH)
# A cache entry, so every directory sees it whichever included this file first.
if(HOLLOX_PG_INITDB)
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
function(hollox_add_hollox_hub_pytest)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "NAME;SCRIPT;TIMEOUT;RESOURCE_LOCK" "ARGS")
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
