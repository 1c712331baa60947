# Cross-compiling toolchain for the 32-bit Windows build: Debian's i686 MinGW-w64 compilers with the
# posix thread model (std::thread, std::mutex over winpthread), everything linked statically so each .exe
# needs no MinGW DLL beside it. Tests run under Wine through scripts/wine-run.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(HOLLOX_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_C_COMPILER   ${HOLLOX_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${HOLLOX_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER  ${HOLLOX_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${HOLLOX_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# -static takes libgcc, libstdc++ and libwinpthread as archives; the two -static-lib* flags say so
# explicitly for the driver.
set(CMAKE_EXE_LINKER_FLAGS_INIT    "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

get_filename_component(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run" ABSOLUTE)
