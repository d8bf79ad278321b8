#pragma once

#include <tinyxml.h>
#include <pugixml.hpp>

// The XML document classes of the launcher's file utility: the value store
// reads one element's text with pugixml and replaces it with TinyXML.
namespace velengine {

using TiXmlDocument = ::TiXmlDocument;
using TiXmlElement = ::TiXmlElement;
using TiXmlNode = ::TiXmlNode;
using XmlReadDocument = ::pugi::xml_document;
using XmlReadNode = ::pugi::xml_node;

}  // namespace velengine
