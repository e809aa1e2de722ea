// The tables built at start-up, byte for byte: their checksums were taken
// from the straightforward builders, so that any faster way of building
// them must give exactly the same contents.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

#include "eval/kpk_bitbase.h"
#include "eval/material_table.h"
#include "tests/test_support.h"

namespace {

std::uint64_t fnv1a(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (std::size_t i = 0; i < size; i++) h = (h ^ bytes[i]) * 0x100000001b3ULL;
    return h;
}

}  // namespace

TEST(StartUpTables, EqualToTheRecordedOnes) {
    testing_support::initEngineTables();
    EXPECT_EQ(fnv1a(eval::kpkBitbase, sizeof eval::kpkBitbase), 0xa8e9ec22c82edf48ULL);
    EXPECT_EQ(fnv1a(eval::materialTable, sizeof eval::materialTable), 0xb9ef06372a2f465dULL);
}
