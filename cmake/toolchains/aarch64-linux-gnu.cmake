# Linux on ARM64 from Debian: apt-get install g++-aarch64-linux-gnu (and
# qemu-user to run the result on another machine).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(ZORV_CROSS_PREFIX aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${ZORV_CROSS_PREFIX}-gcc)
set(CMAKE_CXX_COMPILER ${ZORV_CROSS_PREFIX}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${ZORV_CROSS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Static, so that qemu-aarch64 runs it without an ARM64 system root.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64)
