#include "engine/base/Value.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace engine {

namespace {
const ValueVector kEmptyVector;
const ValueMap kEmptyMap;
const ValueMapIntKey kEmptyIntKeyMap;

bool textIsTrue(const std::string& s) {
    return !(s == "0" || s == "false" || s.empty());
}
}  // namespace

const Value Value::Null;

Value::Value() : _type(Type::NONE) {
    std::memset(&_field, 0, sizeof(_field));
}

Value::Value(unsigned char v) : Value() {
    _type = Type::BYTE;
    _field.byteVal = v;
}
Value::Value(int v) : Value() {
    _type = Type::INTEGER;
    _field.intVal = v;
}
Value::Value(unsigned int v) : Value() {
    _type = Type::UNSIGNED;
    _field.unsignedVal = v;
}
Value::Value(float v) : Value() {
    _type = Type::FLOAT;
    _field.floatVal = v;
}
Value::Value(double v) : Value() {
    _type = Type::DOUBLE;
    _field.doubleVal = v;
}
Value::Value(bool v) : Value() {
    _type = Type::BOOLEAN;
    _field.boolVal = v;
}
Value::Value(const char* v) : Value(std::string(v ? v : "")) {}
Value::Value(const std::string& v) : Value() {
    reset(Type::STRING);
    *_field.strVal = v;
}
Value::Value(std::string&& v) : Value() {
    reset(Type::STRING);
    *_field.strVal = std::move(v);
}
Value::Value(const ValueVector& v) : Value() {
    reset(Type::VECTOR);
    *_field.vectorVal = v;
}
Value::Value(ValueVector&& v) : Value() {
    reset(Type::VECTOR);
    *_field.vectorVal = std::move(v);
}
Value::Value(const ValueMap& v) : Value() {
    reset(Type::MAP);
    *_field.mapVal = v;
}
Value::Value(ValueMap&& v) : Value() {
    reset(Type::MAP);
    *_field.mapVal = std::move(v);
}
Value::Value(const ValueMapIntKey& v) : Value() {
    reset(Type::INT_KEY_MAP);
    *_field.intKeyMapVal = v;
}
Value::Value(ValueMapIntKey&& v) : Value() {
    reset(Type::INT_KEY_MAP);
    *_field.intKeyMapVal = std::move(v);
}

Value::Value(const Value& other) : Value() {
    *this = other;
}

Value::Value(Value&& other) noexcept : _type(other._type), _field(other._field) {
    other._type = Type::NONE;
    std::memset(&other._field, 0, sizeof(other._field));
}

Value::~Value() {
    clear();
}

Value& Value::operator=(const Value& other) {
    if (this == &other) return *this;
    switch (other._type) {
        // Containers and text are copied first: other may live inside this value's container.
        case Type::STRING:
            *this = Value(std::string(*other._field.strVal));
            break;
        case Type::VECTOR:
            *this = Value(ValueVector(*other._field.vectorVal));
            break;
        case Type::MAP:
            *this = Value(ValueMap(*other._field.mapVal));
            break;
        case Type::INT_KEY_MAP:
            *this = Value(ValueMapIntKey(*other._field.intKeyMapVal));
            break;
        default:
            clear();
            _type = other._type;
            _field = other._field;
            break;
    }
    return *this;
}

Value& Value::operator=(Value&& other) noexcept {
    if (this == &other) return *this;
    // Detach other first: it may be an element of the container this value is about to free.
    Type type = other._type;
    auto field = other._field;
    other._type = Type::NONE;
    std::memset(&other._field, 0, sizeof(other._field));
    clear();
    _type = type;
    _field = field;
    return *this;
}

void Value::clear() {
    switch (_type) {
        case Type::STRING:
            delete _field.strVal;
            break;
        case Type::VECTOR:
            delete _field.vectorVal;
            break;
        case Type::MAP:
            delete _field.mapVal;
            break;
        case Type::INT_KEY_MAP:
            delete _field.intKeyMapVal;
            break;
        default:
            break;
    }
    _type = Type::NONE;
    std::memset(&_field, 0, sizeof(_field));
}

void Value::reset(Type type) {
    if (_type == type) return;
    clear();
    switch (type) {
        case Type::STRING:
            _field.strVal = new std::string();
            break;
        case Type::VECTOR:
            _field.vectorVal = new ValueVector();
            break;
        case Type::MAP:
            _field.mapVal = new ValueMap();
            break;
        case Type::INT_KEY_MAP:
            _field.intKeyMapVal = new ValueMapIntKey();
            break;
        default:
            break;
    }
    _type = type;
}

unsigned char Value::asByte() const {
    return static_cast<unsigned char>(asInt());
}

int Value::asInt() const {
    switch (_type) {
        case Type::BYTE:
            return _field.byteVal;
        case Type::INTEGER:
            return _field.intVal;
        case Type::UNSIGNED:
            return static_cast<int>(_field.unsignedVal);
        case Type::FLOAT:
            return static_cast<int>(_field.floatVal);
        case Type::DOUBLE:
            return static_cast<int>(_field.doubleVal);
        case Type::BOOLEAN:
            return _field.boolVal ? 1 : 0;
        case Type::STRING:
            return static_cast<int>(std::strtol(_field.strVal->c_str(), nullptr, 10));
        default:
            return 0;
    }
}

unsigned int Value::asUnsignedInt() const {
    switch (_type) {
        case Type::UNSIGNED:
            return _field.unsignedVal;
        case Type::FLOAT:
            return static_cast<unsigned int>(_field.floatVal);
        case Type::DOUBLE:
            return static_cast<unsigned int>(_field.doubleVal);
        case Type::STRING:
            return static_cast<unsigned int>(std::strtoul(_field.strVal->c_str(), nullptr, 10));
        default:
            return static_cast<unsigned int>(asInt());
    }
}

float Value::asFloat() const {
    return static_cast<float>(asDouble());
}

double Value::asDouble() const {
    switch (_type) {
        case Type::BYTE:
            return _field.byteVal;
        case Type::INTEGER:
            return _field.intVal;
        case Type::UNSIGNED:
            return _field.unsignedVal;
        case Type::FLOAT:
            return _field.floatVal;
        case Type::DOUBLE:
            return _field.doubleVal;
        case Type::BOOLEAN:
            return _field.boolVal ? 1.0 : 0.0;
        case Type::STRING:
            return std::strtod(_field.strVal->c_str(), nullptr);
        default:
            return 0.0;
    }
}

bool Value::asBool() const {
    switch (_type) {
        case Type::BYTE:
            return _field.byteVal != 0;
        case Type::INTEGER:
            return _field.intVal != 0;
        case Type::UNSIGNED:
            return _field.unsignedVal != 0;
        case Type::FLOAT:
            return _field.floatVal != 0.0f;
        case Type::DOUBLE:
            return _field.doubleVal != 0.0;
        case Type::BOOLEAN:
            return _field.boolVal;
        case Type::STRING:
            return textIsTrue(*_field.strVal);
        default:
            return false;
    }
}

std::string Value::asString() const {
    char buffer[64];
    switch (_type) {
        case Type::BYTE:
            std::snprintf(buffer, sizeof(buffer), "%u", _field.byteVal);
            return buffer;
        case Type::INTEGER:
            std::snprintf(buffer, sizeof(buffer), "%d", _field.intVal);
            return buffer;
        case Type::UNSIGNED:
            std::snprintf(buffer, sizeof(buffer), "%u", _field.unsignedVal);
            return buffer;
        case Type::FLOAT:
            std::snprintf(buffer, sizeof(buffer), "%.7g", _field.floatVal);
            return buffer;
        case Type::DOUBLE:
            std::snprintf(buffer, sizeof(buffer), "%.17g", _field.doubleVal);
            return buffer;
        case Type::BOOLEAN:
            return _field.boolVal ? "true" : "false";
        case Type::STRING:
            return *_field.strVal;
        default:
            return std::string();
    }
}

ValueVector& Value::asValueVector() {
    reset(Type::VECTOR);
    return *_field.vectorVal;
}
const ValueVector& Value::asValueVector() const {
    return _type == Type::VECTOR ? *_field.vectorVal : kEmptyVector;
}
ValueMap& Value::asValueMap() {
    reset(Type::MAP);
    return *_field.mapVal;
}
const ValueMap& Value::asValueMap() const {
    return _type == Type::MAP ? *_field.mapVal : kEmptyMap;
}
ValueMapIntKey& Value::asIntKeyMap() {
    reset(Type::INT_KEY_MAP);
    return *_field.intKeyMapVal;
}
const ValueMapIntKey& Value::asIntKeyMap() const {
    return _type == Type::INT_KEY_MAP ? *_field.intKeyMapVal : kEmptyIntKeyMap;
}

bool Value::operator==(const Value& other) const {
    if (this == &other) return true;
    if (_type != other._type) return false;
    switch (_type) {
        case Type::NONE:
            return true;
        case Type::BYTE:
            return _field.byteVal == other._field.byteVal;
        case Type::INTEGER:
            return _field.intVal == other._field.intVal;
        case Type::UNSIGNED:
            return _field.unsignedVal == other._field.unsignedVal;
        case Type::FLOAT:
            return _field.floatVal == other._field.floatVal;
        case Type::DOUBLE:
            return _field.doubleVal == other._field.doubleVal;
        case Type::BOOLEAN:
            return _field.boolVal == other._field.boolVal;
        case Type::STRING:
            return *_field.strVal == *other._field.strVal;
        case Type::VECTOR:
            return *_field.vectorVal == *other._field.vectorVal;
        case Type::MAP:
            return *_field.mapVal == *other._field.mapVal;
        case Type::INT_KEY_MAP:
            return *_field.intKeyMapVal == *other._field.intKeyMapVal;
    }
    return false;
}

}  // namespace engine
