# The engine for distributed testing frameworks: "make -j EXE=<path> CXX=<compiler>"
# builds the Release engine through CMake and puts it at EXE. A cross
# compiler is taken through its toolchain file: CXX=x86_64-w64-mingw32-g++
# gives zorv.exe for Windows, CXX=aarch64-linux-gnu-g++ an ARM64 engine.
EXE ?= zorv
BUILD_DIR := build-make-$(notdir $(CXX))

ifneq (,$(findstring mingw32,$(CXX)))
  TARGET_SETTINGS := -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-x86_64.cmake
  BUILT := $(BUILD_DIR)/zorv.exe
else ifneq (,$(findstring aarch64-linux-gnu,$(CXX)))
  TARGET_SETTINGS := -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-linux-gnu.cmake
  BUILT := $(BUILD_DIR)/zorv
else
  TARGET_SETTINGS := -DCMAKE_CXX_COMPILER=$(CXX)
  BUILT := $(BUILD_DIR)/zorv
endif

.PHONY: all clean

all:
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DZORV_TESTS=OFF $(TARGET_SETTINGS)
	cmake --build $(BUILD_DIR) --parallel
	cp $(BUILT) $(EXE)

clean:
	rm -rf $(BUILD_DIR)
