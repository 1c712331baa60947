# Which side of the platform seam this build takes, and the flags every target shares.
if(WIN32)
  set(HOLLOX_OS "win32")
else()
  set(HOLLOX_OS "posix")
endif()

option(HOLLOX_FUZZ "Build the libFuzzer targets (clang only)" OFF)

add_compile_options(-Wall -Wextra)

# A door is one process per caller, so its private memory counts. The medium code model moves every
# static object over 256 bytes into .lbss/.ldata, away from the small variables: the few pages the
# small ones touch at start then hold nothing else, and the large buffers are only paid for when used.
if(HOLLOX_OS STREQUAL "posix" AND CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64"
   AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT HOLLOX_FUZZ)
  add_compile_options(-mcmodel=medium -mlarge-data-threshold=256)
endif()

# A fuzzing build instruments every library for libFuzzer's coverage feedback and for ASan and UBSan;
# only the fuzz executables themselves link libFuzzer's main (hollox_add_fuzzer).
if(HOLLOX_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "HOLLOX_FUZZ needs clang (use the fuzz preset)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# hollox_glob_sources(<var> <dir>): the portable .cpp files of a directory plus this platform's
# *_posix.cpp or *_win32.cpp files.
function(hollox_glob_sources var dir)
  file(GLOB all CONFIGURE_DEPENDS "${dir}/*.cpp")
  set(picked)
  foreach(f IN LISTS all)
    if(f MATCHES "_(posix|win32)\\.cpp$")
      if(f MATCHES "_${HOLLOX_OS}\\.cpp$")
        list(APPEND picked "${f}")
      endif()
    else()
      list(APPEND picked "${f}")
    endif()
  endforeach()
  set(${var} "${picked}" PARENT_SCOPE)
endfunction()
