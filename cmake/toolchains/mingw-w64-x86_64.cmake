# 64-bit Windows from Debian: apt-get install g++-mingw-w64-x86-64 (and wine
# to run the result). The posix thread flavour of the compiler, linked
# statically: zorv.exe needs no DLL beyond Windows' own.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(ZORV_CROSS_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ZORV_CROSS_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZORV_CROSS_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${ZORV_CROSS_PREFIX}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${ZORV_CROSS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# Programs the build runs (the test discovery) go through Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
