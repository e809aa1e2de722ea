# The engine for distributed testing frameworks: "make -j EXE=<path> CXX=<compiler>"
# builds the Release engine through CMake and puts it at EXE.
EXE ?= zorv
BUILD_DIR := build-make-$(notdir $(CXX))

.PHONY: all clean

all:
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DZORV_TESTS=OFF -DCMAKE_CXX_COMPILER=$(CXX)
	cmake --build $(BUILD_DIR) --parallel
	cp $(BUILD_DIR)/zorv $(EXE)

clean:
	rm -rf $(BUILD_DIR)
