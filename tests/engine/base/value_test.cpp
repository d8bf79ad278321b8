// The engine variant and byte buffer: kinds, conversions, deep copies and ownership.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/base/Data.h"
#include "engine/base/Value.h"

namespace engine {
namespace {

// Checks how the variant converts between kinds and how it and the byte buffer own their contents.
// Scalars run through one table, while containers and buffers are copied, moved and changed to
// show that no two objects share storage.
TEST(Value, ScalarKindsConvert) {
    const struct {
        Value value;
        Value::Type type;
        // Fractions are cut off, so 2.5 reads as 2, and text gives its leading number, so "3d"
        // reads as 3.
        int asInt;
        float asFloat;
        // Follows the value itself and not asInt: 0.25 is true although its integer is 0.
        bool asBool;
        const char* asString;
    } cases[] = {
        {Value(), Value::Type::NONE, 0, 0.0f, false, ""},
        {Value(static_cast<unsigned char>(200)), Value::Type::BYTE, 200, 200.0f, true, "200"},
        {Value(60), Value::Type::INTEGER, 60, 60.0f, true, "60"},
        {Value(7u), Value::Type::UNSIGNED, 7, 7.0f, true, "7"},
        {Value(2.5f), Value::Type::FLOAT, 2, 2.5f, true, "2.5"},
        {Value(0.25), Value::Type::DOUBLE, 0, 0.25f, true, "0.25"},
        {Value(false), Value::Type::BOOLEAN, 0, 0.0f, false, "false"},
        {Value("3d"), Value::Type::STRING, 3, 3.0f, true, "3d"},
        {Value(std::string("false")), Value::Type::STRING, 0, 0.0f, false, "false"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asString);
        EXPECT_EQ(c.value.getType(), c.type);
        EXPECT_EQ(c.value.asInt(), c.asInt);
        EXPECT_EQ(c.value.asFloat(), c.asFloat);
        EXPECT_EQ(c.value.asBool(), c.asBool);
        EXPECT_EQ(c.value.asString(), c.asString);
    }
    // Pins the number, so adding or reordering kinds before this one fails here.
    EXPECT_EQ(static_cast<int>(Value::Type::INT_KEY_MAP), 10);
}

TEST(Value, ContainersAreDeepCopiesAndSurviveSelfNesting) {
    ValueMap inner{{"name", Value("lorn")}, {"size", Value(3)}};
    Value root(ValueVector{Value(inner), Value(ValueMapIntKey{{1, Value(true)}})});
    Value copy = root;
    // Changes a string two levels down, which a copy sharing its inner containers would pass on to
    // root.
    copy.asValueVector()[0].asValueMap()["name"] = Value("changed");
    EXPECT_EQ(root.asValueVector()[0].asValueMap().at("name").asString(), "lorn");
    EXPECT_NE(root, copy);

    // Assigning a value its own element (copy and move) must not read freed memory.
    Value self = root;
    // The source lives inside the vector being replaced, so its content has to be taken out before
    // that vector is destroyed.
    self = self.asValueVector()[0];
    EXPECT_EQ(self, Value(inner));
    Value moved = root;
    moved = std::move(moved.asValueVector()[1]);
    EXPECT_TRUE(moved.asIntKeyMap().at(1).asBool());

    // Const access to the wrong kind reads as empty; mutable access switches kind.
    const Value number(5);
    EXPECT_TRUE(number.asValueMap().empty());
    Value switched(5);
    // The non-const overload drops the 5 and leaves an empty map to insert into.
    switched.asValueMap()["k"] = Value(1);
    EXPECT_EQ(switched.getType(), Value::Type::MAP);
}

TEST(Data, OwnsCopiesAndHandsOverItsBytes) {
    const uint8_t bytes[] = {1, 2, 3, 4};
    Data a;
    EXPECT_TRUE(a.isNull());
    a.copy(bytes, sizeof(bytes));
    Data b = a;
    ASSERT_EQ(b.getSize(), 4u);
    // Equal content at different addresses shows a real copy.
    EXPECT_NE(b.getBytes(), a.getBytes());
    EXPECT_EQ(a, b);

    // Growing keeps the four old bytes and fills the new ones with zero.
    ASSERT_TRUE(b.resize(6));
    EXPECT_EQ(b.getBytes()[3], 4);
    EXPECT_EQ(b.getBytes()[5], 0);
    ASSERT_TRUE(b.resize(2));
    EXPECT_EQ(b.getSize(), 2u);

    Data c = std::move(b);
    EXPECT_TRUE(b.isNull());
    std::size_t size = 0;
    // From here until fastSet the test owns the buffer.
    uint8_t* raw = c.takeBuffer(&size);
    EXPECT_EQ(size, 2u);
    EXPECT_TRUE(c.isNull());
    c.fastSet(raw, size);  // ownership back, freed by c
    // The second byte is still the one copied in at the start.
    EXPECT_EQ(c.getBytes()[1], 2);
}

}  // namespace
}  // namespace engine
