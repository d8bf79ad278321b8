/*
 * Implements a tagged union: type_ tells which member of field_ is live, and for text and the
 * three container kinds that member is an owning pointer. Those heap objects are allocated only in
 * reset() and freed only in clear(), which keep the tag and the pointer in step. Moves hand the
 * pointer over and leave the source as NONE, while copies of text and containers build a new
 * object first and then move it in. The const readers switch on the tag and convert without
 * changing the value.
 */
#include "engine/base/Value.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace engine {

namespace {
// The const container readers return references to these when the kind differs, so they must
// outlive any single call.
const ValueVector kEmptyVector;
const ValueMap kEmptyMap;
const ValueMapIntKey kEmptyIntKeyMap;

// The match is exact and case-sensitive: "False", "0.0" and "no" all count as true.
bool textIsTrue(const std::string& s) {
    return !(s == "0" || s == "false" || s.empty());
}
}  // namespace

const Value Value::Null;

// Zeroing the whole union also nulls the pointer members. The other constructors, except the move
// constructor, delegate here; once that has finished, an exception in their own body still runs
// the destructor, which frees whatever reset() had allocated.
Value::Value() : type_(Type::NONE) {
    std::memset(&field_, 0, sizeof(field_));
}

Value::Value(unsigned char v) : Value() {
    type_ = Type::BYTE;
    field_.byteVal = v;
}
Value::Value(int v) : Value() {
    type_ = Type::INTEGER;
    field_.intVal = v;
}
Value::Value(unsigned int v) : Value() {
    type_ = Type::UNSIGNED;
    field_.unsignedVal = v;
}
Value::Value(float v) : Value() {
    type_ = Type::FLOAT;
    field_.floatVal = v;
}
Value::Value(double v) : Value() {
    type_ = Type::DOUBLE;
    field_.doubleVal = v;
}
Value::Value(bool v) : Value() {
    type_ = Type::BOOLEAN;
    field_.boolVal = v;
}
// A null pointer becomes empty text, not NONE. Without this overload a string literal would
// convert to bool, since that built-in conversion is preferred over one to std::string.
Value::Value(const char* v) : Value(std::string(v ? v : "")) {}
Value::Value(const std::string& v) : Value() {
    reset(Type::STRING);
    *field_.strVal = v;
}
Value::Value(std::string&& v) : Value() {
    reset(Type::STRING);
    *field_.strVal = std::move(v);
}
Value::Value(const ValueVector& v) : Value() {
    reset(Type::VECTOR);
    *field_.vectorVal = v;
}
Value::Value(ValueVector&& v) : Value() {
    reset(Type::VECTOR);
    *field_.vectorVal = std::move(v);
}
Value::Value(const ValueMap& v) : Value() {
    reset(Type::MAP);
    *field_.mapVal = v;
}
Value::Value(ValueMap&& v) : Value() {
    reset(Type::MAP);
    *field_.mapVal = std::move(v);
}
Value::Value(const ValueMapIntKey& v) : Value() {
    reset(Type::INT_KEY_MAP);
    *field_.intKeyMapVal = v;
}
Value::Value(ValueMapIntKey&& v) : Value() {
    reset(Type::INT_KEY_MAP);
    *field_.intKeyMapVal = std::move(v);
}

Value::Value(const Value& other) : Value() {
    *this = other;
}

// Takes the pointer itself, so other must become NONE or both destructors would delete the same
// object. Being noexcept lets std::vector move its elements when it grows instead of copying them
// deeply.
Value::Value(Value&& other) noexcept : type_(other.type_), field_(other.field_) {
    other.type_ = Type::NONE;
    std::memset(&other.field_, 0, sizeof(other.field_));
}

Value::~Value() {
    clear();
}

// For text and containers the copy is a temporary that the move assignment then takes over.
// Copying a container copies its elements through this class again, which makes the copy deep at
// each level. If building the copy throws, this value keeps its old content.
Value& Value::operator=(const Value& other) {
    if (this == &other) return *this;
    switch (other.type_) {
        // Containers and text are copied first: other may live inside this value's container.
        case Type::STRING:
            *this = Value(std::string(*other.field_.strVal));
            break;
        case Type::VECTOR:
            *this = Value(ValueVector(*other.field_.vectorVal));
            break;
        case Type::MAP:
            *this = Value(ValueMap(*other.field_.mapVal));
            break;
        case Type::INT_KEY_MAP:
            *this = Value(ValueMapIntKey(*other.field_.intKeyMapVal));
            break;
        default:
            clear();
            type_ = other.type_;
            field_ = other.field_;
            break;
    }
    return *this;
}

Value& Value::operator=(Value&& other) noexcept {
    if (this == &other) return *this;
    // Detach other first: it may be an element of the container this value is about to free.
    Type type = other.type_;
    auto field = other.field_;
    other.type_ = Type::NONE;
    std::memset(&other.field_, 0, sizeof(other.field_));
    clear();
    type_ = type;
    // Copying the union's bits transfers ownership; other was already set to NONE above.
    field_ = field;
    return *this;
}

// Deleting a container destroys its elements, which clear themselves in turn. The value ends as
// NONE with a zeroed union, so clearing it again does nothing.
void Value::clear() {
    switch (type_) {
        case Type::STRING:
            delete field_.strVal;
            break;
        case Type::VECTOR:
            delete field_.vectorVal;
            break;
        case Type::MAP:
            delete field_.mapVal;
            break;
        case Type::INT_KEY_MAP:
            delete field_.intKeyMapVal;
            break;
        default:
            break;
    }
    type_ = Type::NONE;
    std::memset(&field_, 0, sizeof(field_));
}

void Value::reset(Type type) {
    // Same kind means the content stays, which lets the mutable container readers be called
    // repeatedly on one value without emptying it.
    if (type_ == type) return;
    clear();
    switch (type) {
        case Type::STRING:
            field_.strVal = new std::string();
            break;
        case Type::VECTOR:
            field_.vectorVal = new ValueVector();
            break;
        case Type::MAP:
            field_.mapVal = new ValueMap();
            break;
        case Type::INT_KEY_MAP:
            field_.intKeyMapVal = new ValueMapIntKey();
            break;
        default:
            break;
    }
    // Set last: if an allocation above throws, the value is still NONE and the destructor has
    // nothing to delete.
    type_ = type;
}

unsigned char Value::asByte() const {
    // Goes through asInt() and keeps the low eight bits, so 300 reads as 44.
    return static_cast<unsigned char>(asInt());
}

int Value::asInt() const {
    switch (type_) {
        case Type::BYTE:
            return field_.byteVal;
        case Type::INTEGER:
            return field_.intVal;
        case Type::UNSIGNED:
            return static_cast<int>(field_.unsignedVal);
        case Type::FLOAT:
            // The cast drops the fraction toward zero: 2.9 gives 2 and -2.9 gives -2.
            return static_cast<int>(field_.floatVal);
        case Type::DOUBLE:
            return static_cast<int>(field_.doubleVal);
        case Type::BOOLEAN:
            return field_.boolVal ? 1 : 0;
        case Type::STRING:
            // Parsing stops at the first character that does not fit, so "12px" gives 12 and text
            // without leading digits gives 0.
            return static_cast<int>(std::strtol(field_.strVal->c_str(), nullptr, 10));
        default:
            return 0;
    }
}

// The kinds that can hold values above the int range are read directly. The rest go through
// asInt(), where a negative integer wraps: -1 becomes the largest unsigned int.
unsigned int Value::asUnsignedInt() const {
    switch (type_) {
        case Type::UNSIGNED:
            return field_.unsignedVal;
        case Type::FLOAT:
            return static_cast<unsigned int>(field_.floatVal);
        case Type::DOUBLE:
            return static_cast<unsigned int>(field_.doubleVal);
        case Type::STRING:
            return static_cast<unsigned int>(std::strtoul(field_.strVal->c_str(), nullptr, 10));
        default:
            return static_cast<unsigned int>(asInt());
    }
}

float Value::asFloat() const {
    // Rounds to float precision, so the integer 16777217 reads as 16777216.
    return static_cast<float>(asDouble());
}

double Value::asDouble() const {
    switch (type_) {
        case Type::BYTE:
            return field_.byteVal;
        case Type::INTEGER:
            return field_.intVal;
        case Type::UNSIGNED:
            return field_.unsignedVal;
        case Type::FLOAT:
            return field_.floatVal;
        case Type::DOUBLE:
            return field_.doubleVal;
        case Type::BOOLEAN:
            return field_.boolVal ? 1.0 : 0.0;
        case Type::STRING:
            return std::strtod(field_.strVal->c_str(), nullptr);
        default:
            return 0.0;
    }
}

// NONE and the container kinds read as false, even when a container has elements.
bool Value::asBool() const {
    switch (type_) {
        case Type::BYTE:
            return field_.byteVal != 0;
        case Type::INTEGER:
            return field_.intVal != 0;
        case Type::UNSIGNED:
            return field_.unsignedVal != 0;
        case Type::FLOAT:
            return field_.floatVal != 0.0f;
        case Type::DOUBLE:
            return field_.doubleVal != 0.0;
        case Type::BOOLEAN:
            return field_.boolVal;
        case Type::STRING:
            return textIsTrue(*field_.strVal);
        default:
            return false;
    }
}

std::string Value::asString() const {
    char buffer[64];
    switch (type_) {
        case Type::BYTE:
            std::snprintf(buffer, sizeof(buffer), "%u", field_.byteVal);
            return buffer;
        case Type::INTEGER:
            std::snprintf(buffer, sizeof(buffer), "%d", field_.intVal);
            return buffer;
        case Type::UNSIGNED:
            std::snprintf(buffer, sizeof(buffer), "%u", field_.unsignedVal);
            return buffer;
        case Type::FLOAT:
            // Seven significant digits print 0.1f as "0.1".
            std::snprintf(buffer, sizeof(buffer), "%.7g", field_.floatVal);
            return buffer;
        case Type::DOUBLE:
            // Seventeen digits are enough to parse back to the same double, at the price of longer
            // text: 0.1 prints as "0.10000000000000001".
            std::snprintf(buffer, sizeof(buffer), "%.17g", field_.doubleVal);
            return buffer;
        case Type::BOOLEAN:
            return field_.boolVal ? "true" : "false";
        case Type::STRING:
            return *field_.strVal;
        default:
            return std::string();
    }
}

// Overload choice follows the constness of the Value, not the caller's intent: merely reading
// through a non-const Value of another kind discards its content. Use a const reference to look
// without converting.
ValueVector& Value::asValueVector() {
    reset(Type::VECTOR);
    return *field_.vectorVal;
}
const ValueVector& Value::asValueVector() const {
    return type_ == Type::VECTOR ? *field_.vectorVal : kEmptyVector;
}
ValueMap& Value::asValueMap() {
    reset(Type::MAP);
    return *field_.mapVal;
}
const ValueMap& Value::asValueMap() const {
    return type_ == Type::MAP ? *field_.mapVal : kEmptyMap;
}
ValueMapIntKey& Value::asIntKeyMap() {
    reset(Type::INT_KEY_MAP);
    return *field_.intKeyMapVal;
}
const ValueMapIntKey& Value::asIntKeyMap() const {
    return type_ == Type::INT_KEY_MAP ? *field_.intKeyMapVal : kEmptyIntKeyMap;
}

bool Value::operator==(const Value& other) const {
    // Besides saving work, this makes a value holding NaN equal to itself, although two separate
    // NaN values compare unequal.
    if (this == &other) return true;
    // No conversion takes place, so the integer 1 differs from both the float 1.0 and the byte 1.
    if (type_ != other.type_) return false;
    switch (type_) {
        case Type::NONE:
            return true;
        case Type::BYTE:
            return field_.byteVal == other.field_.byteVal;
        case Type::INTEGER:
            return field_.intVal == other.field_.intVal;
        case Type::UNSIGNED:
            return field_.unsignedVal == other.field_.unsignedVal;
        case Type::FLOAT:
            return field_.floatVal == other.field_.floatVal;
        case Type::DOUBLE:
            return field_.doubleVal == other.field_.doubleVal;
        case Type::BOOLEAN:
            return field_.boolVal == other.field_.boolVal;
        case Type::STRING:
            return *field_.strVal == *other.field_.strVal;
        case Type::VECTOR:
            // The containers compare their elements with this same operator, so nested values are
            // compared to their full depth.
            return *field_.vectorVal == *other.field_.vectorVal;
        case Type::MAP:
            return *field_.mapVal == *other.field_.mapVal;
        case Type::INT_KEY_MAP:
            return *field_.intKeyMapVal == *other.field_.intKeyMapVal;
    }
    return false;
}

}  // namespace engine
