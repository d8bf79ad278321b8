/*
 * Converts between property-list XML and Value trees by way of tinyxml2 documents. Reading parses
 * the whole text first, then readValue picks a branch by element name and recurses through
 * readDict and readArray. Writing mirrors this: writeValue hangs nodes under a given parent, and
 * the finished document is saved in one go. No state outlives a call, since each one builds its
 * own XMLDocument, which owns the nodes made from it and frees them. Recursion follows the nesting
 * of the data, so deeper input uses more stack.
 */
#include "engine/platform/FileUtilsPropertyList.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace engine {

namespace {

using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;

// GetText gives null for an element with no leading text, such as an empty string element;
// building a std::string or calling strtol on null would be undefined.
const char* textOf(const XMLElement* element) {
    const char* text = element->GetText();
    return text ? text : "";
}

bool named(const XMLElement* element, const char* name) {
    return std::strcmp(element->Name(), name) == 0;
}

// Reads one value element; false for elements that are not property-list values.
bool readValue(const XMLElement* element, Value* out);

ValueMap readDict(const XMLElement* dict) {
    ValueMap map;
    const XMLElement* child = dict->FirstChildElement();
    while (child) {
        // A stray element where a key is expected is stepped over alone, so the pairs after it
        // still line up.
        if (!named(child, "key")) {
            child = child->NextSiblingElement();
            continue;
        }
        std::string key = textOf(child);
        const XMLElement* valueElement = child->NextSiblingElement();
        // A final key without a value ends the dict; the pairs read so far are kept.
        if (!valueElement) break;
        Value value;
        // A repeated key keeps its last readable value. The cursor moves past the value even when
        // it is not stored: key a, date, key b, integer 1 gives just b = 1.
        if (readValue(valueElement, &value)) map[key] = std::move(value);
        child = valueElement->NextSiblingElement();
    }
    return map;
}

ValueVector readArray(const XMLElement* array) {
    ValueVector vector;
    for (const XMLElement* child = array->FirstChildElement(); child; child = child->NextSiblingElement()) {
        Value value;
        // Unreadable items leave no gap, so later ones move down: integer 1, date, integer 2 gives
        // a vector of two.
        if (readValue(child, &value)) vector.push_back(std::move(value));
    }
    return vector;
}

// Numbers use the leading part that strtol or strtod accepts: "12px" as an integer gives 12, empty
// text gives 0. When the result is false, *out is untouched.
bool readValue(const XMLElement* element, Value* out) {
    if (named(element, "dict")) {
        *out = Value(readDict(element));
    } else if (named(element, "array")) {
        *out = Value(readArray(element));
    } else if (named(element, "string")) {
        *out = Value(std::string(textOf(element)));
    } else if (named(element, "integer")) {
        *out = Value(static_cast<int>(std::strtol(textOf(element), nullptr, 10)));
    } else if (named(element, "real")) {
        *out = Value(std::strtod(textOf(element), nullptr));
    } else if (named(element, "true")) {
        *out = Value(true);
    } else if (named(element, "false")) {
        *out = Value(false);
    } else {
        return false;
    }
    return true;
}

void writeValue(XMLDocument* document, XMLElement* parent, const Value& value);

void writeChild(XMLDocument* document, XMLElement* parent, const char* name, const std::string& text) {
    XMLElement* element = document->NewElement(name);
    // The text goes in raw; tinyxml2 escapes characters such as & and < when saving.
    element->SetText(text.c_str());
    parent->InsertEndChild(element);
}

std::string formatReal(double number) {
    char text[40];
    // Seventeen significant digits let a finite double read back exactly, at the price of longer
    // text: 0.1 is written as 0.10000000000000001.
    std::snprintf(text, sizeof text, "%.17g", number);
    return text;
}

void writeValue(XMLDocument* document, XMLElement* parent, const Value& value) {
    switch (value.getType()) {
        case Value::Type::MAP: {
            XMLElement* dict = document->NewElement("dict");
            parent->InsertEndChild(dict);
            // Keys in sorted order, so the same map always gives the same file.
            const ValueMap& map = value.asValueMap();
            // Pointers avoid copying the keys and stay valid because the map is not changed
            // meanwhile.
            std::vector<const std::string*> keys;
            for (const auto& entry : map) keys.push_back(&entry.first);
            std::sort(keys.begin(), keys.end(),
                      [](const std::string* a, const std::string* b) { return *a < *b; });
            for (const std::string* key : keys) {
                // The key must come directly before its value, as readDict pairs them by position
                // alone.
                writeChild(document, dict, "key", *key);
                writeValue(document, dict, map.at(*key));
            }
            break;
        }
        case Value::Type::VECTOR: {
            XMLElement* array = document->NewElement("array");
            parent->InsertEndChild(array);
            for (const Value& item : value.asValueVector()) writeValue(document, array, item);
            break;
        }
        case Value::Type::STRING:
            writeChild(document, parent, "string", value.asString());
            break;
        case Value::Type::BYTE:
        case Value::Type::INTEGER:
        case Value::Type::UNSIGNED:
            writeChild(document, parent, "integer", value.asString());
            break;
        case Value::Type::FLOAT:
        case Value::Type::DOUBLE:
            writeChild(document, parent, "real", formatReal(value.asDouble()));
            break;
        case Value::Type::BOOLEAN:
            parent->InsertEndChild(document->NewElement(value.asBool() ? "true" : "false"));
            break;
        case Value::Type::NONE:
        case Value::Type::INT_KEY_MAP:
            // No property-list form.
            break;
    }
}

}  // namespace

Value PropertyList::parse(const char* text, std::size_t size) {
    if (!text || size == 0) return Value();
    XMLDocument document;
    if (document.Parse(text, size) != tinyxml2::XML_SUCCESS) return Value();
    const XMLElement* root = document.RootElement();
    if (!root) return Value();
    // The plist wrapper is optional: a bare dict or array is accepted too.
    const XMLElement* top = named(root, "plist") ? root->FirstChildElement() : root;
    // An empty plist, or one holding a bare string or number, gives none. Past this check
    // readValue cannot return false.
    if (!top || !(named(top, "dict") || named(top, "array"))) return Value();
    Value value;
    readValue(top, &value);
    return value;
}

bool PropertyList::write(const Value& value, const std::string& openablePath) {
    XMLDocument document;
    // XML allows the declaration only at the very start, so it is inserted first.
    document.InsertEndChild(document.NewDeclaration("xml version=\"1.0\" encoding=\"UTF-8\""));
    document.InsertEndChild(
        document.NewUnknown("DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                            "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\""));
    XMLElement* plist = document.NewElement("plist");
    plist->SetAttribute("version", "1.0");
    document.InsertEndChild(plist);
    writeValue(&document, plist, value);
    return document.SaveFile(openablePath.c_str()) == tinyxml2::XML_SUCCESS;
}

}  // namespace engine
