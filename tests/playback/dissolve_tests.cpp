// The dissolve order: a fixed permutation of the grid with its telling rows.
#include <gtest/gtest.h>

#include <set>

#include "playback/dissolve.h"

TEST(DissolveOrder, EveryCellExactlyOnce) {
    std::vector<int> seen(dissolveCellCount, 0);
    for (const DissolveCell& cell : dissolveOrder) {
        ASSERT_LT(cell.column, dissolveGridSize);
        ASSERT_LT(cell.row, dissolveGridSize);
        ++seen[cell.row * dissolveGridSize + cell.column];
    }
    for (int count : seen)
        ASSERT_EQ(count, 1);
}

TEST(DissolveOrder, TellingRowsStandAtTheirIndices) {
    const struct {
        int index, column, row;
    } rows[] = {{0, 0, 56},  {1, 19, 80}, {2, 58, 47},   {3, 35, 89},    {4, 82, 74},   {5, 17, 85},
                {6, 71, 51}, {7, 30, 1},  {9997, 6, 83}, {9998, 59, 67}, {9999, 69, 51}};
    for (const auto& row : rows) {
        EXPECT_EQ(dissolveOrder[row.index].column, row.column) << "entry " << row.index;
        EXPECT_EQ(dissolveOrder[row.index].row, row.row) << "entry " << row.index;
    }
}

TEST(DissolveOrder, IsScattered) {
    std::set<int> columns100, rows100, columns1000, rows1000;
    for (int e = 0; e < 1000; ++e) {
        if (e < 100) {
            columns100.insert(dissolveOrder[e].column);
            rows100.insert(dissolveOrder[e].row);
        }
        columns1000.insert(dissolveOrder[e].column);
        rows1000.insert(dissolveOrder[e].row);
    }
    EXPECT_GE(columns100.size(), 50u);
    EXPECT_LE(columns100.size(), 75u);
    EXPECT_GE(rows100.size(), 50u);
    EXPECT_LE(rows100.size(), 75u);
    EXPECT_EQ(columns1000.size(), 100u);
    EXPECT_EQ(rows1000.size(), 100u);
    // Neighbouring entries are not neighbouring cells along a sweep.
    int adjacent = 0;
    for (int e = 1; e < dissolveCellCount; ++e) {
        const int dc = dissolveOrder[e].column - dissolveOrder[e - 1].column;
        const int dr = dissolveOrder[e].row - dissolveOrder[e - 1].row;
        if (dc * dc + dr * dr <= 2)
            ++adjacent;
    }
    EXPECT_LT(adjacent, 50);
}

TEST(DissolveOrder, StorageIsTwoBytesPerEntryColumnFirst) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(dissolveOrder.data());
    EXPECT_EQ(sizeof dissolveOrder, 20000u);
    EXPECT_EQ(bytes[2 * 1], 19);
    EXPECT_EQ(bytes[2 * 1 + 1], 80);
}
