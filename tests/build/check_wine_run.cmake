# cmake -DWINE_RUN=<scripts/wine-run> -DPROBE=<wine_probe.exe> -P check_wine_run.cmake
#
# Runs the probe under the wrapper with a few exit codes and an argument holding blanks, and fails unless
# the wrapper returns exactly the program's exit code and hands over each argument unchanged.
foreach(code IN ITEMS 0 1 42 200)
  execute_process(COMMAND "${WINE_RUN}" "${PROBE}" ${code} "two words" "a\\b"
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REPLACE "\r" "" out "${out}")
  if(NOT rc STREQUAL "${code}")
    message(FATAL_ERROR "exit code ${code} came back as '${rc}'\nstdout:\n${out}\nstderr:\n${err}")
  endif()
  set(want "argc=4\n[${code}]\n[two words]\n[a\\b]\n")
  if(NOT out STREQUAL want)
    message(FATAL_ERROR "arguments changed on the way:\nwanted:\n${want}\ngot:\n${out}\nstderr:\n${err}")
  endif()
endforeach()
message(STATUS "wine-run passed arguments and exit codes through")
